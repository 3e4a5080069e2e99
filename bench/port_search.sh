#!/usr/bin/env bash
# The search for a module on a laptop of many ports: eight silent ports
# (COM3..10, as Bluetooth serial ports and a built-in modem that never
# answer) and a module on COM20, all velmaro-emu on pseudo-terminals in a
# temporary ports folder. Times `velmaro-cli find` and `read-clock --port
# auto` (median of BENCH_RUNS runs, default 5), then both once more with
# COM11 a port whose open never returns. Prints one line per figure: its
# value, its goal, and whether it holds; a missed goal never fails the
# script, a run that does not work does.
#   bench/port_search.sh                  the programs of build/
#   VELMARO_BIN=/other/build/bin bench/port_search.sh   another build (an older one, for "before")
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ -z "${VELMARO_BIN:-}" ]; then
  scripts/build.sh build >/dev/null
  cmake --build build --target velmaro-emu velmaro_blocking_open >/dev/null
fi
bin=${VELMARO_BIN:-$root/build/bin}
emu=$root/build/bin/velmaro-emu
blocking=$root/build/tests/bin/libvelmaro_blocking_open.so
runs=${BENCH_RUNS:-5}

work=$(mktemp -d)
export VELMARO_PORTS_DIR=$work/ports VELMARO_SYSTEM_PORTS=0 XDG_CONFIG_HOME=$work/config
mkdir -p "$VELMARO_PORTS_DIR"
started=()
masters=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "bench: $*" >&2; exit 1; }

wait_for() {
  local tries=400
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.05
  done
}

# The table's other numbers lead nowhere, so the machine's own ports stay out.
for n in 1 2 11 12 13 14 15 16; do ln -s "$work/gone" "$VELMARO_PORTS_DIR/com$n"; done
for n in 3 4 5 6 7 8 9 10; do
  "$emu" --port "$n" --silent >"$work/emu$n.out" 2>&1 &
  started+=($!)
done
"$emu" --port 20 >"$work/emu20.out" 2>&1 &
started+=($!)
for n in 3 4 5 6 7 8 9 10 20; do
  wait_for grep -q ready "$work/emu$n.out" || fail "velmaro-emu on COM$n did not start"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
verdict() { [ "$1" = hung ] && echo MISSES || awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g ? "holds" : "MISSES") }'; }

# Seconds velmaro-cli takes to end, with the environment given before it;
# "hung" for a run killed after 40 s.
timed() {
  local TIMEFORMAT='%3R' seconds
  seconds=$({ time (cd "$work" && timeout -k 5 40 env "$@" >"$work/last.out" 2>&1 || echo "exit $?" >>"$work/last.out"); } 2>&1)
  if grep -q '^exit \(124\|137\)$' "$work/last.out"; then echo hung; return; fi
  grep -q 'Moduł znaleziony na porcie COM20\|Data: 20' "$work/last.out" || fail "no module found: $(cat "$work/last.out")"
  echo "$seconds"
}

find_s=$(for _ in $(seq "$runs"); do timed "$bin/velmaro-cli" find; done | median)
auto_s=$(for _ in $(seq "$runs"); do timed "$bin/velmaro-cli" read-clock --port auto; done | median)

# COM11 now leads to a terminal whose every open hangs.
rm "$VELMARO_PORTS_DIR/com11"
python3 -c 'import os, pty, sys, time; m, s = pty.openpty(); print(os.ttyname(s), flush=True); time.sleep(86400)' \
  >"$work/pty" &
started+=($!)
wait_for test -s "$work/pty" || fail "no pseudo-terminal"
ln -s "$(cat "$work/pty")" "$VELMARO_PORTS_DIR/com11"
blocked=(LD_PRELOAD="$blocking" VELMARO_TEST_BLOCKED_DEVICES="$(cat "$work/pty")")
blocked_find_s=$(timed "${blocked[@]}" "$bin/velmaro-cli" find)
[ "$blocked_find_s" = hung ] || grep -q 'COM11.*zablokowany' "$work/last.out" \
  || fail "the blocked port is not named: $(cat "$work/last.out")"
blocked_auto_s=$(timed "${blocked[@]}" "$bin/velmaro-cli" read-clock --port auto)

row() { printf '%-40s %-10s %-10s %s\n' "$@"; }
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, median."
row figure seconds goal ""
row "find, 8 silent ports and a module" "$find_s" "<= 3.5" "$(verdict "$find_s" 3.5)"
row "read-clock --port auto, the same" "$auto_s" "<= 4.5" "$(verdict "$auto_s" 4.5)"
row "find, and COM11 blocking" "$blocked_find_s" "<= 3.5" "$(verdict "$blocked_find_s" 3.5)"
row "read-clock --port auto, COM11 blocking" "$blocked_auto_s" "<= 4.5" "$(verdict "$blocked_auto_s" 4.5)"
