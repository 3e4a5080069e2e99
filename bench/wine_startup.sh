#!/usr/bin/env bash
# Start-up of the Windows build under Wine in Xvfb: velmaro.exe against the
# one-label window built the same way (static Qt for Windows), each from
# launch until its main window is mapped, in alternating runs. Prints the
# medians and the fastest runs with their ratios. A warm Wine server is kept
# for all runs, so what is measured is the program, not Wine's own start.
#   bench/wine_startup.sh          (after scripts/windows.sh, which builds velmaro.exe)
#   BENCH_WINDOW_RUNS=N            runs per program (default 11)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# The stripped copy the installer ships.
velmaro=$root/build-windows/Velmaro/velmaro.exe
[ -f "$velmaro" ] || { echo "run scripts/windows.sh first (no $velmaro)" >&2; exit 1; }
qt=$(scripts/windows/qt.sh)
"$qt/bin/qt-cmake" -S bench -B build-windows/bench -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" >/dev/null
cmake --build build-windows/bench --target minimal_window >/dev/null

wine=/usr/lib/wine/wine64
work=$(mktemp -d /tmp/velmaro-wine-bench.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
minimal=$work/minimal_window.exe
x86_64-w64-mingw32-strip -o "$minimal" build-windows/bench/bin/minimal_window.exe

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
started+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
"$wine" wineboot -i >/dev/null 2>&1
# The server wineboot started stays for every run.
/usr/lib/wine/wineserver -p 2>/dev/null || true
# Without a window manager each top-level window is mapped under the root.
exec {map_events}< <(exec stdbuf -oL xev -root -event substructure)
started+=($!)

# Launch to the first mapped window that is not override-redirect, in ms.
window_run() {
  local line start mapped pid
  while read -r -t 0.3 -u "$map_events" line; do :; done
  start=$EPOCHREALTIME
  "$wine" "$@" >/dev/null 2>&1 &
  pid=$!
  while read -r -t 60 -u "$map_events" line || { echo "no window from $1" >&2; exit 1; }; do
    [[ $line == MapNotify* ]] || continue
    read -r -t 30 -u "$map_events" line
    if [[ $line == *"override NO"* ]]; then
      mapped=$EPOCHREALTIME
      break
    fi
  done
  sleep 1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # A Windows program outlives its wine launcher: end it before the next run.
  "$wine" taskkill /f /im "$(basename "$1")" >/dev/null 2>&1 || true
  awk -v a="${start/,/.}" -v b="${mapped/,/.}" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}

runs=${BENCH_WINDOW_RUNS:-11}
cd "$work"
window_run "$velmaro" >/dev/null
window_run "$minimal" >/dev/null
for ((i = 0; i < runs; ++i)); do
  if ((i % 2)); then
    window_run "$minimal" >>minimal.runs
    window_run "$velmaro" >>velmaro.runs
  else
    window_run "$velmaro" >>velmaro.runs
    window_run "$minimal" >>minimal.runs
  fi
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { sort -n "$1" | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg); $("$wine" --version); $runs runs each"
echo "stripped: velmaro.exe $(stat -c %s "$velmaro") bytes, minimal_window.exe $(stat -c %s "$minimal") bytes"
m_v=$(median velmaro.runs) m_m=$(median minimal.runs) f_v=$(fastest velmaro.runs) f_m=$(fastest minimal.runs)
echo "start-up under Wine, median:  ${m_v} ms / ${m_m} ms = $(ratio "$m_v" "$m_m")x"
echo "start-up under Wine, fastest: ${f_v} ms / ${f_m} ms = $(ratio "$f_v" "$f_m")x"
