#!/usr/bin/env bash
# Follows the README's "Try it" on a fresh clone of this repository's last
# commit and times each step:
#   scripts/try-it.sh [FOLDER]     (the clone goes into FOLDER, default a temporary one)
# Steps 1 and 2 are clicks in the window: here the window is started as
# scripts/start.sh starts it (offscreen) and left open with its emulator on
# port 1, while the terminal block of step 3 runs exactly as the README has it.
# The user's ports, configuration and data folders are never touched.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
clone=${1:-$work/clone}
start_pid=
cleanup() {
  [ -n "$start_pid" ] && kill "$start_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "try-it: $*" >&2; exit 1; }
step() { printf '== %-62s %4d s\n' "$1" "$((SECONDS - started))"; started=$SECONDS; }

export VELMARO_PORTS_DIR=$work/ports XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export VELMARO_SYSTEM_PORTS=0 QT_QPA_PLATFORM=offscreen
started=$SECONDS
total=$SECONDS

git clone -q --no-hardlinks "$source" "$clone"
cd "$clone"
step "git clone"

# Step 1: scripts/start.sh builds, starts the emulator on port 1, then the window.
scripts/start.sh > "$work/start.log" 2>&1 &
start_pid=$!
until grep -q "^Module emulator on port" "$work/start.log"; do
  kill -0 "$start_pid" 2>/dev/null || { cat "$work/start.log"; fail "scripts/start.sh ended early"; }
  sleep 1
done
window=
until [ -n "$window" ]; do
  window=$(pgrep -x -P "$start_pid" velmaro || true)
  sleep 0.2
done
step "scripts/start.sh up to the window (fresh clone)"
for program in velmaro velmaro-cli velmaro-emu; do
  [ -x build/bin/$program ] || fail "start.sh did not build $program"
done
window_link=$(readlink "$VELMARO_PORTS_DIR/com1") || fail "no emulator on port 1 for the window"

# Step 3, the README's own lines, with the window and its emulator still running.
awk '/^### Try it/ { inside = 1 } inside && /^```sh/ { block = 1; next } block && /^```/ { exit } block' README.md \
  > "$work/try-it-block.sh"
[ -s "$work/try-it-block.sh" ] || fail "no command block under \"Try it\" in README.md"
bash -e "$work/try-it-block.sh" > "$work/block.log" 2>&1 || { cat "$work/block.log"; fail "the block failed"; }
step "the terminal block of \"Try it\""

[ "$(readlink "$VELMARO_PORTS_DIR/com1")" = "$window_link" ] || fail "the window's com1 link was taken over"
[ ! -e "$VELMARO_PORTS_DIR/com2" ] || fail "the emulator of step 3 left its link"
[ -s build/bin/odczyt.ust ] || fail "the read wrote no odczyt.ust"
history=$(ls build/bin/historia | wc -l)
[ "$history" -ge 2 ] || fail "the history in build/bin/historia holds $history entries, not 2"

kill "$window"
wait "$start_pid" || true
start_pid=
[ ! -e "$VELMARO_PORTS_DIR/com1" ] || fail "the window's emulator left its link"
echo "== \"Try it\" works as written: $((SECONDS - total)) s in all; history in build/bin/historia ($history entries)"
