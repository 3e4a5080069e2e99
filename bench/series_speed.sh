#!/usr/bin/env bash
# What a series costs beyond the line's own time, and what waiting costs.
# Usage: bench/series_speed.sh [BUILD-DIR [MODULES]]
#  1. velmaro-emu plays MODULES modules (each leaves 0.5 s after the tool is
#     done with it, the next comes 3 s later: the installer's hands), and
#     velmaro-cli series --verify programs them. From the emulator's log, per
#     module: detection = from the module coming onto the line to the CR of the
#     first "pass" (the look for it, the quiet line, the password going out);
#     answer to command = from the last byte of the module's answer to the
#     look that found it to the first byte of "pass" (goal: at most 500 ms);
#     quiet waits = the pauses of 180 ms or more between an answer's last byte
#     and the next command while the module is worked on (goal: none: the
#     look, the programming, the check and the clock go on in one port
#     session); line = from the CR of "pass" to the last byte of its
#     read-back's answer.
#  2. velmaro-cli series waiting 20 s on a port where no module answers: the
#     CPU time it used (user + system, from /proc).
#  3. What --sheets adds per module: the same series without and with it; per
#     module the time from the last byte of its read-back's answer to the
#     first look for its leaving (the tool looks as soon as it is done with
#     a module, the sheet written before).
set -euo pipefail
build=$(realpath "${1:-build}")
modules=${2:-5}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/ports" "$work/program"
cp "$build/bin/velmaro-cli" "$work/program/"
export VELMARO_PORTS_DIR=$work/ports XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data VELMARO_SYSTEM_PORTS=0
cli=$work/program/velmaro-cli
"$cli" new "$work/klient.ust" >/dev/null

start_emulator() {
  rm -f "$work/emu.out" "$work/emu.log"
  "$build/bin/velmaro-emu" --port 1 --log "$work/emu.log" "$@" >"$work/emu.out" &
  emulator=$!
  for _ in $(seq 100); do grep -q ready "$work/emu.out" 2>/dev/null && return; sleep 0.05; done
  echo "velmaro-emu did not start" >&2; exit 1
}

# --- 1. per module ------------------------------------------------------------
start_emulator --series "$modules" --series-stay 500 --series-away 3000
begin=$(date +%s%N)
"$cli" series "$work/klient.ust" --port 1 --password 1234 --count "$modules" --verify >/dev/null 2>"$work/series.err" || true
echo "series of $modules modules with --verify: $(( ($(date +%s%N) - begin) / 1000000 )) ms in all"
kill %1; wait %1 2>/dev/null || true
awk '
  $1 == "MODULE" && $3 == "came" { came[$4] = $2; current = $4 }
  $1 == "MODULE" && $3 == "left" { current = "" }
  # "pass " is 70 61 73 73 20
  $1 == "RX" {
    if (command == "" && current) {
      if (answered && !(current in firstByte) && $3 == "70") firstByte[current] = $2
      if (answered && (current in pass) && !(current in done) && $2 - answered >= 180000) quiet[current]++
    }
    command = command $3
    if ($3 == "0d") { if (substr(command, 1, 10) == "7061737320" && current && !(current in pass)) pass[current] = $2; command = "" }
  }
  $1 == "ANSWER" { answered = $3; if ($4 == "U" && current && !(current in pass)) looked[current] = $3 }
  $1 == "ANSWER" && $4 == "GET" && current { done[current] = $3 }
  END {
    for (n = 2; n in came; n++) {
      detection = (pass[n] - came[n]) / 1000; line = (done[n] - pass[n]) / 1000
      reaction = (firstByte[n] - looked[n]) / 1000
      printf "module %d: detection %.0f ms, answer to command %.0f ms, quiet waits %d, line %.0f ms\n", n, detection, reaction, quiet[n], line
      if (detection > worst) worst = detection; sum += detection; count++
      if (reaction > worstReaction) worstReaction = reaction
    }
    if (count) printf "detection: mean %.0f ms, worst %.0f ms (module 1 is on the line before the tool starts); answer to command: worst %.0f ms\n", sum / count, worst, worstReaction
  }' "$work/emu.log"

# --- 2. waiting ---------------------------------------------------------------
start_emulator --silent
"$cli" series "$work/klient.ust" --port 1 --password 1234 --count 1 >/dev/null 2>&1 &
pid=$!
sleep 20
read -r -a stat <"/proc/$pid/stat"
ticks=$(( stat[13] + stat[14] ))
kill -INT "$pid"; wait "$pid" 2>/dev/null || true
hz=$(getconf CLK_TCK)
awk -v t="$ticks" -v hz="$hz" 'BEGIN { printf "waiting 20 s for a module: %.2f s CPU, %.2f %%\n", t / hz, 100 * t / hz / 20 }'

# --- 3. sheets ----------------------------------------------------------------
# Prints the mean time from each read-back's answer to the next look ("U").
after_read_back() {
  awk '
    $1 == "ANSWER" && $4 == "GET" { done = $3; waiting = 1; command = "" }
    $1 == "RX" && waiting { command = command $3; if ($3 == "0d") { if (command == "550d") { sum += $2 - done; count++; waiting = 0 } command = "" } }
    END { printf "%.0f", count ? sum / count / 1000 : -1 }' "$work/emu.log"
}
stop_emulator() { kill "$emulator"; wait "$emulator" 2>/dev/null || true; }
stop_emulator
mkdir -p "$work/karty"
gap=()
for sheets in no yes; do
  start_emulator --series "$modules" --series-stay 500 --series-away 3000
  options=()
  [[ $sheets == yes ]] && options=(--sheets "$work/karty")
  "$cli" series "$work/klient.ust" --port 1 --password 1234 --count "$modules" --verify "${options[@]}" >/dev/null 2>&1 || true
  stop_emulator
  gap[${#gap[@]}]=$(after_read_back)
done
echo "read-back to the next look: ${gap[0]} ms without sheets, ${gap[1]} ms with --sheets" \
  "($(ls "$work/karty" | wc -l) sheets): $(( gap[1] - gap[0] )) ms a module for its sheet"
