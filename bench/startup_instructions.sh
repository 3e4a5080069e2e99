#!/usr/bin/env bash
# Start-up in instructions, which unlike milliseconds do not depend on how
# busy the machine is: velmaro and bench/minimal_window under callgrind in
# Xvfb, each counted from launch until its window is shown and it has gone
# idle (no CPU time for a second). Prints both counts and their ratio.
#   bench/startup_instructions.sh   (after bench/run.sh, which builds both)
#   BENCH_KEEP=FOLDER               keeps both profiles there for callgrind_annotate
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=$root/build/bin
minimal=$root/build/bench/bin/minimal_window
[ -x "$bin/velmaro" ] && [ -x "$minimal" ] || { echo "build build/ and build/bench first" >&2; exit 1; }

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
started+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")

# Runs a program under callgrind until a window titled $1 is shown, lets it
# idle, dumps the counts and prints the total.
count() {
  local title=$1 out=$work/callgrind.$RANDOM pid
  shift
  (cd "$bin" && exec valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >"$out.log" 2>&1) &
  pid=$!
  until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
    kill -0 "$pid" 2>/dev/null || { echo "$1 ended before its window was shown:" >&2; cat "$out.log" >&2; exit 1; }
    sleep 0.1
  done
  # Idle: no CPU time used for a whole second.
  local used=-1 now
  while now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat") && [ "$now" != "$used" ]; do
    used=$now
    sleep 1
  done
  callgrind_control --dump "$pid" >/dev/null 2>&1
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local dump
  dump=$out.1
  callgrind_annotate "$dump" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }'
  [ -n "${BENCH_KEEP:-}" ] && cp "$dump" "$BENCH_KEEP/$(basename "$1").callgrind"
  return 0
}

velmaro=$(count "Velmaro  mini" ./velmaro)
yardstick=$(count "Minimal window" "$minimal")
awk -v v="$velmaro" -v m="$yardstick" 'BEGIN {
  printf "start-up instructions: velmaro %.1f M, minimal window %.1f M, ratio %.3f\n", v / 1e6, m / 1e6, v / m }'
