#!/usr/bin/env bash
# The "Historia" window over 100 000 entries by default, or as many as asked
# (bench/history_entries.sh writes them): the time until it is shown and
# until its first page is listed, after the index is deleted (rebuilt behind
# the window, shown as progress) and warm, each with the process's peak
# resident memory; then how long each key of a phone number typed into its
# search holds the window, and how soon after the last key the entry is
# listed. A real window on the offscreen platform
# (QT_QPA_PLATFORM=xcb with a DISPLAY for a screen).
# Usage: bench/history_window.sh [ENTRIES]     (after bench/build.sh soak build-soak)
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-100000}
program=$PWD/build-soak/bin/history_window
[ -x "$program" ] && [ -x build/bin/velmaro-cli ] || { echo "build build/ and build-soak (bench/build.sh) first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$work/data/velmaro/historia
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config VELMARO_SYSTEM_PORTS=0
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
build/bin/velmaro-cli new "$work/template.ust" >/dev/null
bench/history_entries.sh "$folder" "$work/template.ust" "$entries"
wanted=$(printf '60%07d' $((1000000 + entries / 2 + 42)))

open_window() {  # label
  echo "$1:"
  /usr/bin/time -f '%M' -o "$work/memory.txt" "$program" "$folder" "$wanted" | sed 's/^/  /'
  echo "  $(($(cat "$work/memory.txt") / 1024)) MiB resident at the most"
}
rm -rf "$folder/indeks"
open_window "index deleted (rebuilt)"
# The folder's time is trusted once it is older than two seconds.
sleep 2
for run in 1 2 3; do
  open_window "warm, run $run"
done
