#!/usr/bin/env bash
# Times "velmaro-cli history --find" over a history of 10 000 entries (about a
# year of a busy installer: programmings with their read-backs, in series of 50).
# Usage: bench/history_search.sh [BUILD-DIR [ENTRIES]]
# The entries are written straight into a history folder of a scratch user,
# each a settings file with its own phone number beside its note, as the tool
# keeps them; the program runs as an installed copy (no setup.txt beside it).
set -euo pipefail
build=${1:-build}
entries=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/data/velmaro/historia"
cp "$build/bin/velmaro-cli" "$work/program/"
cli=$work/program/velmaro-cli
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config VELMARO_SYSTEM_PORTS=0
"$cli" new "$work/template.ust" >/dev/null

awk -v count="$entries" -v folder="$work/data/velmaro/historia" '
  { lines[NR] = $0 }
  END {
    for (n = 0; n < count; n++) {
      day = int(n / 24); month = int(day / 28)
      stamp = sprintf("%04d-%02d-%02d_%02d-%02d-00-000", 2025 + int(month / 12), month % 12 + 1, day % 28 + 1, n % 24, n % 60)
      iso = sprintf("%04d-%02d-%02dT%02d:%02d:00.000", 2025 + int(month / 12), month % 12 + 1, day % 28 + 1, n % 24, n % 60)
      kind = n % 2 ? "odczyt" : "programowanie"
      base = folder "/" stamp "_" kind
      for (i = 1; i <= NR; i++) {
        line = lines[i]
        if (i == 27) line = sprintf("+4860%07d\r", 1000000 + n)
        print line > (base ".ust")
      }
      close(base ".ust")
      printf "{\"operacja\": \"%s\", \"czas\": \"%s\", \"port\": \"COM3\", \"odpowiedz\": \"Modu\\u0142 potwierdzi\\u0142 przyj\\u0119cie ustawie\\u0144 (odebrane linie: 0)\", \"seria\": \"Seria %d\", \"numer\": %d}\n", kind, iso, int(n / 50), n % 50 + 1 > (base ".json")
      close(base ".json")
    }
  }' "$work/template.ust"

echo "history: $(ls "$work/data/velmaro/historia" | grep -c '\.ust$') entries, $(du -sh "$work/data/velmaro/historia" | cut -f1)"
wanted=$(printf '60%07d' $((1000000 + entries / 2 + 42)))
# Wall time depends on what else the machine does; the CPU time (user + system) far less.
measure() {
  local label=$1; shift
  local best="" times
  TIMEFORMAT='%R %U %S'
  for run in 1 2 3 4 5; do
    times=$( { time "$cli" history "$@" >"$work/out.txt" || true; } 2>&1 )
    read -r real user sys <<<"$times"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    if [[ -z $best ]] || awk -v a="$real" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best="$real s wall, $cpu s CPU"; fi
  done
  echo "$label: best of 5 $best, $(wc -l <"$work/out.txt") lines"
}
measure "history (all)" 
measure "history --find $wanted" --find "$wanted"
measure "history --series 'Seria 7'" --series "Seria 7"
