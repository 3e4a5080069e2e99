#!/usr/bin/env bash
# Times "velmaro-cli history" searches over a history of 10 000 entries by
# default, or as many as asked (bench/history_entries.sh writes them into a
# scratch user's folder), after the index is deleted (a rebuild) and warm:
# find by phone number, series, a range of days; each with its peak resident
# memory; and the disk an entry and the index take.
# Usage: bench/history_search.sh [BUILD-DIR [ENTRIES]]
# The program runs as an installed copy (no setup.txt beside it).
set -euo pipefail
build=${1:-build}
entries=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$work/data/velmaro/historia
mkdir -p "$work/program" "$folder"
cp "$build/bin/velmaro-cli" "$work/program/"
cli=$work/program/velmaro-cli
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config VELMARO_SYSTEM_PORTS=0
"$cli" new "$work/template.ust" >/dev/null

"$(dirname "$0")/history_entries.sh" "$folder" "$work/template.ust" "$entries"

files=$(find "$folder" -maxdepth 1 -name '*.wpis' | wc -l)
kib=$(du -sk --exclude=indeks "$folder" | cut -f1)
echo "history: $files entries, $((kib / 1024)) MiB on disk, $((kib * 1024 / files)) bytes an entry"
wanted=$(printf '+48 60%07d' $((1000000 + entries / 2 + 42)))
# Wall time depends on what else the machine does; the CPU time (user + system) far less.
run() {  # label, then the arguments of history
  local label=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$cli" history "$@" >"$work/out.txt" 2>/dev/null || true
  read -r real user sys kilobytes <"$work/time.txt"
  echo "$label: $real s wall, $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') s CPU," \
    "$((kilobytes / 1024)) MiB resident, $(wc -l <"$work/out.txt") lines"
}
measure() {  # label, then the arguments of history: the best of 5 warm runs
  local label=$1; shift
  local best=""
  for run in 1 2 3 4 5; do
    line=$(run "$label" "$@")
    if [[ -z $best ]] || awk -v a="$(cut -d' ' -f1 <<<"${line#*: }")" -v b="$(cut -d' ' -f1 <<<"${best#*: }")" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
  echo "$best (best of 5)"
}
rm -rf "$folder/indeks"
run "history --find '$wanted', index deleted (rebuilt)" --find "$wanted"
# The folder's time is trusted once it is older than two seconds.
sleep 2
run "first search after the rebuild" --find "$wanted"
echo "index: $(du -sk "$folder/indeks" | cut -f1) KiB"
measure "history --find '$wanted'" --find "$wanted"
measure "history --find klient$((entries / 3))" --find "klient$((entries / 3))"
measure "history --series 'Seria 7'" --series "Seria 7"
measure "history --since 2025-03-01 --until 2025-03-07" --since 2025-03-01 --until 2025-03-07
measure "history (all)"
