#!/usr/bin/env bash
# Benchmarks: installs what it needs, builds build/ and the benchmarks' own
# programs, runs the real programs against velmaro-emu (and a socat stand-in)
# over pseudo-terminals in a temporary ports folder, and prints one line per
# figure: its value, its goal, and whether it holds. Each figure is a ratio
# or a timing within one run. A missed goal never fails the script; a run
# that does not work does.
#   bench/run.sh
#   BENCH_WINDOW_RUNS=N   start-up and memory runs per window (default 11)
#   BENCH_KEEP=1          keep the logs (the folder is named at the end)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bench=$root/bench

scripts/deps.sh socat strace
scripts/build.sh build
bench/build.sh window >/dev/null

bin=$root/build/bin
probe=$root/build/bench/bin/stall_probe
minimal=$root/build/bench/bin/minimal_window
# The logs get a line per byte: in memory, where no write waits for a disk.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
export VELMARO_PORTS_DIR=$work/ports
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${BENCH_KEEP:-}" ]; then echo "bench: logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() { echo "bench: $*" >&2; exit 1; }

# Waits up to 20 s for a condition; nothing measured waits here.
wait_for() {
  local tries=400
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.05
  done
}

# The module's side stands for hardware that never sleeps: with real-time
# scheduling, when the machine allows it, its timestamps are not held up by
# other work. The tool itself always runs as a user would run it. (chrt
# execs the program, so $! stays the program's own id.)
instrument=()
if chrt -f 50 true 2>/dev/null; then instrument=(chrt -f 50); fi

# Runs velmaro-cli in $work, timing it: "<real> <user> <sys>" seconds in $1.
timed_cli() {
  local times=$1
  shift
  local TIMEFORMAT='%3R %3U %3S'
  { time (cd "$work" && "$bin/velmaro-cli" "$@" >"$times.out" 2>&1); } 2>"$times" \
    || fail "velmaro-cli $1 failed: $(cat "$times.out")"
}

verdict() { awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN { print ((op == "<=" ? v <= g : v >= g) ? "holds" : "MISSES") }'; }
both() { [ "$1" = holds ] && [ "$2" = holds ] && echo holds || echo MISSES; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
key() { sed -n "s/^$1=//p" "$2"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

access=1234
new_password=nowe9876
"$bench/full_configuration.sh" "$work/full.ust" "$new_password"

# --- velmaro-cli against velmaro-emu ---------------------------------------
emulator_log=$work/emulator.log
"${instrument[@]}" "$bin/velmaro-emu" --port 7 --password "$access" --log "$emulator_log" >"$work/emulator.out" &
started+=($!)
wait_for grep -q ready "$work/emulator.out" || fail "velmaro-emu did not start"

# Programming, with a probe beside it that sleeps 10 ms at a time like the
# tool's pauses and tells what the machine itself added to them.
"$probe" >"$work/probe" &
probe_pid=$!
started+=($probe_pid)
timed_cli "$work/program.time" program "$work/full.ust" --port 7 --password "$access"
kill "$probe_pid"
wait "$probe_pid" || true
read -r program_wall program_user program_sys <"$work/program.time"
cp "$emulator_log" "$work/program.log"
awk -f "$bench/line_figures.awk" "$work/program.log" >"$work/program.figures"

# Reading it all back. A lone CR written to the port right after the tool
# has ended marks its completion in the emulator's own clock (the emulator
# ignores empty lines); the subshell keeps the pty from becoming this
# script's controlling terminal.
timed_cli "$work/read.time" read "$work/read.ust" --port 7 --password "$new_password"
(printf '\r' >"$VELMARO_PORTS_DIR/com7")
wait_for eval 'tail -n 1 "$emulator_log" | grep -q "^RX .* 0d$"' || fail "the completion mark did not arrive"
read -r get_cr get_end completed < <(awk '
  $1 == "ANSWER" && $4 == "GET" { start = $2; end = $3 }
  $1 == "RX" { last = $2 }
  END { print start, end, last }' "$emulator_log")
cmp -s <(tail -n +3 "$work/full.ust") <(tail -n +3 "$work/read.ust") \
  || echo "bench: note: the settings read back differ from those programmed" >&2

# Programming once more under strace, which sees the tool's own writes: the
# pacing as sent, free of the receiving side's wake-up jitter. Tracing makes
# every write a little later, so only the shortest gap is telling here.
(cd "$work" && strace -f --seccomp-bpf -e trace=write -ttt -o "$work/strace" \
  "$bin/velmaro-cli" program "$work/full.ust" --port 7 --password "$new_password" >"$work/strace.out" 2>&1) \
  || fail "velmaro-cli program under strace failed: $(cat "$work/strace.out")"
awk '$3 ~ /^write\([0-9]+,$/ && $NF == "1" && $(NF - 2) == "1)" {
       fd = substr($3, 7) + 0
       if (fd > 2) printf "RX %.0f 00\n", $2 * 1000000
     }' "$work/strace" | awk -f "$bench/line_figures.awk" >"$work/sent.figures"

# --- velmaro-cli against a stand-in nobody on the team wrote ----------------
"${instrument[@]}" socat -x -v "PTY,link=$VELMARO_PORTS_DIR/com8,raw,echo=0,wait-slave,pty-interval=0.001" \
  "EXEC:$bench/ok_responder.sh" 2>"$work/socat.dump" &
socat_pid=$!
started+=($socat_pid)
wait_for test -L "$VELMARO_PORTS_DIR/com8" || fail "socat did not create its pty"
timed_cli "$work/socat.time" program "$work/full.ust" --port 8 --password "$access"
wait_for eval '! kill -0 $socat_pid 2>/dev/null' || fail "socat did not end with the tool's session"
awk -f "$bench/socat_dump.awk" "$work/socat.dump" | awk -f "$bench/line_figures.awk" >"$work/socat.figures"

# --- Start-up and memory under Xvfb, against the minimal window -------------
runs=${BENCH_WINDOW_RUNS:-11}
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
started+=($!)
wait_for test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
# Without a window manager every top-level window is mapped straight under
# the root window, so xev on the root reports each one's MapNotify at once.
exec {map_events}< <(exec stdbuf -oL xev -root -event substructure)
started+=($!)

# Starts a program, waits for its main window to be mapped, lets it idle a
# second and prints "<start-up ms> <peak RSS kB> <window width>x<height>".
window_run() {
  local line start mapped window pid peak size
  while read -r -t 0.3 -u "$map_events" line; do :; done
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 &
  pid=$!
  while read -r -t 30 -u "$map_events" line || fail "no window from $1"; do
    [[ $line == MapNotify* ]] || continue
    read -r -t 30 -u "$map_events" line
    if [[ $line == *"override NO"* ]]; then
      mapped=$EPOCHREALTIME
      window=${line#*window }
      window=${window%%,*}
      break
    fi
  done
  sleep 1
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v a="${start/,/.}" -v b="${mapped/,/.}" -v p="$peak" -v s="$size" \
    'BEGIN { printf "%.1f %d %s\n", (b - a) * 1000, p, s }'
}

cd "$bin"
read -r _ _ size < <(window_run ./velmaro)
window_run "$minimal" >/dev/null
for ((i = 0; i < runs; ++i)); do
  # Alternating who goes first spreads any drift of the machine evenly.
  if ((i % 2)); then
    window_run "$minimal" >>"$work/minimal.runs"
    window_run ./velmaro >>"$work/velmaro.runs"
  else
    window_run ./velmaro >>"$work/velmaro.runs"
    window_run "$minimal" >>"$work/minimal.runs"
  fi
  window_run "$minimal" --size "$size" >>"$work/sized.runs"
done
cd "$root"
column_median() { cut -d' ' -f"$1" "$2" | median; }
startup_velmaro=$(column_median 1 "$work/velmaro.runs")
startup_minimal=$(column_median 1 "$work/minimal.runs")
fastest() { awk 'NR == 1 || $1 < least { least = $1 } END { print least }' "$1"; }
fastest_velmaro=$(fastest "$work/velmaro.runs")
fastest_minimal=$(fastest "$work/minimal.runs")
memory_velmaro=$(column_median 2 "$work/velmaro.runs")
memory_minimal=$(column_median 2 "$work/minimal.runs")
memory_sized=$(column_median 2 "$work/sized.runs")

# --- Figures -----------------------------------------------------------------
row() { printf '%-32s %-44s %-34s %s\n' "$@"; }
figure() {
  local value goal holds
  IFS='|' read -r value goal holds <<<"$2"
  row "$1" "$value" "$goal" "$holds"
}
pacing() {
  local f=$1 min median short
  min=$(key pacing_min_ms "$f")
  median=$(key pacing_median_ms "$f")
  short=$(key short_count "$f")
  echo "min $min, median $median ms; $short under 10|min >= 10.0 ms, median <= 10.05 ms|$(both "$(verdict "$min" '>=' 10.0)" "$(verdict "$median" '<=' 10.05)")"
}
turnaround() {
  local f=$1 prefix=${2:-turnaround} median max
  median=$(key "${prefix}_median_ms" "$f")
  max=$(key "${prefix}_max_ms" "$f")
  echo "median $median, max $max ms|median <= 1 ms, max <= 5 ms|$(both "$(verdict "$median" '<=' 1)" "$(verdict "$max" '<=' 5)")"
}

floor_ms=$(awk -v c="$(key characters "$work/program.figures")" -v a="$(key answering_ms "$work/program.figures")" \
  'BEGIN { print c * 10 + a }')
overhead=$(ratio "$(awk -v s="$program_wall" 'BEGIN { print s * 1000 }')" "$floor_ms")
cpu=$(awk -v u="$program_user" -v s="$program_sys" -v w="$program_wall" 'BEGIN { printf "%.2f", 100 * (u + s) / w }')
read_ratio=$(ratio "$((completed - get_cr))" "$((get_end - get_cr))")
startup_ratio=$(ratio "$startup_velmaro" "$startup_minimal")
memory_ratio=$(ratio "$memory_velmaro" "$memory_minimal")
sized_ratio=$(ratio "$memory_velmaro" "$memory_sized")

echo
echo "Machine during the programming run: a 10 ms sleep woke $(key late_median_ms "$work/probe") ms late (median);" \
  "stalls over 5 ms took $(key stalled_percent "$work/probe") % of the time. Load average: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
printf '%-32s %-44s %s\n' figure value goal
figure "programming overhead" "$overhead ($program_wall s / $(awk -v f="$floor_ms" 'BEGIN { printf "%.3f", f / 1000 }') s floor)|<= 1.01|$(verdict "$overhead" '<=' 1.01)"
figure "pacing" "$(pacing "$work/program.figures")"
figure "  as sent (under strace)" "min $(key pacing_min_ms "$work/sent.figures") ms; $(key short_count "$work/sent.figures") under 10|min >= 10.0 ms|$(verdict "$(key pacing_min_ms "$work/sent.figures")" '>=' 10.0)"
figure "turnaround" "$(turnaround "$work/program.figures")"
figure "  after the CR's own pause" "$(turnaround "$work/program.figures" own)"
figure "CPU while waiting" "$cpu % ($program_user s user, $program_sys s system)|<= 2 %|$(verdict "$cpu" '<=' 2)"
figure "full read" "$read_ratio ($(((completed - get_cr) / 1000)) ms / $(((get_end - get_cr) / 1000)) ms)|<= 1.01|$(verdict "$read_ratio" '<=' 1.01)"
figure "start-up" "${startup_ratio}x ($startup_velmaro ms / $startup_minimal ms)|<= 1.3x|$(verdict "$startup_ratio" '<=' 1.3)"
figure "  fastest runs" "$(ratio "$fastest_velmaro" "$fastest_minimal")x ($fastest_velmaro ms / $fastest_minimal ms)|<= 1.3x|$(verdict "$(ratio "$fastest_velmaro" "$fastest_minimal")" '<=' 1.3)"
figure "memory" "${memory_ratio}x ($memory_velmaro kB / $memory_minimal kB)|<= 1.3x|$(verdict "$memory_ratio" '<=' 1.3)"
figure "  yardstick at ${size}" "${sized_ratio}x ($memory_velmaro kB / $memory_sized kB)|<= 1.3x|$(verdict "$sized_ratio" '<=' 1.3)"
figure "pacing, socat stand-in" "$(pacing "$work/socat.figures")"
figure "turnaround, socat stand-in" "$(turnaround "$work/socat.figures")"
figure "  after the CR's own pause" "$(turnaround "$work/socat.figures" own)"
