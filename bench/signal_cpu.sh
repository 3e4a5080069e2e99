#!/usr/bin/env bash
# CPU time of the signal window while it plots: velmaro on an Xvfb screen
# against velmaro-emu playing a slow random walk, the window opened with its
# keys (Alt+N, Enter), then the program's CPU time over a span of polling
# with a mark (Enter) every 30 seconds.
#   bench/signal_cpu.sh [BUILD-DIR]
#   BENCH_SIGNAL_SECONDS=N        the measured span (default 60)
#   BENCH_SIGNAL_SCREENSHOT=FILE  the window at the end, as PNG (docs/screenshots/signal_walk.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/${1:-build}
seconds=${BENCH_SIGNAL_SECONDS:-60}
port=9
work=$(mktemp -d)
started=()
cleanup() {
  # The program before its screen.
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
started+=($!)
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb VELMARO_SYSTEM_PORTS=0 VELMARO_PORTS_DIR=$work/ports \
  XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work

"$build/bin/velmaro-emu" --port $port --signal 20 --signal-walk 1 --log "$work/emu.log" >"$work/emu.out" &
started+=($!)
for _ in $(seq 100); do grep -q ready "$work/emu.out" 2>/dev/null && break; sleep 0.1; done

# Beside its own setup.txt: the port and the divisor 31.
mkdir "$work/app"
cp "$build/bin/velmaro" "$work/app/"
printf '%s\r\n31\r\n""\r\n' $port >"$work/app/setup.txt"
(cd "$work/app" && exec ./velmaro) &
app=$!
started+=($app)
main=$(xdotool search --sync --onlyvisible --name '^Velmaro' | head -1)
# No window manager gives it the focus: taken here.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+n Return
signal=$(xdotool search --sync --onlyvisible --name 'GSM$' | head -1)
xdotool windowfocus --sync "$signal"

# Let a few readings come in, then measure.
sleep 10
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
polls() { grep -c 'ANSWER .* g$' "$work/emu.log" || true; }
before=$(ticks) polled=$(polls) start=$(date +%s.%N)
for ((waited = 0; waited + 30 <= seconds; waited += 30)); do
  sleep 30
  xdotool key Return
done
sleep $((seconds - waited))
after=$(ticks) end=$(date +%s.%N)
readings=$(( $(polls) - polled ))
awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s0="$start" -v s1="$end" -v n="$readings" 'BEGIN {
  cpu = t / hz / (s1 - s0) * 100
  printf "signal window plotting: %.2f %% CPU over %.0f s, %d readings (goal < 1 %%): %s\n",
         cpu, s1 - s0, n, cpu < 1 ? "holds" : "missed"
}'
if [[ -n ${BENCH_SIGNAL_SCREENSHOT:-} ]]; then
  import -window "$signal" "$BENCH_SIGNAL_SCREENSHOT"
  echo "screenshot: $BENCH_SIGNAL_SCREENSHOT"
fi
