#!/usr/bin/env bash
# Builds the Debian package into build/, checks it with lintian, unpacks it
# into a scratch root and runs the unpacked programs from / for a user whose
# home folder is empty: velmaro-cli against velmaro-emu, velmaro's first
# start under the offscreen platform, and a ".ust" file opened the way a
# file manager opens it (MIME type, desktop entry, its Exec line under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh dpkg-dev fakeroot lintian desktop-file-utils xdg-utils libfile-mimeinfo-perl
scripts/build.sh build
rm -f build/velmaro_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/velmaro_*.deb)
echo "== $deb ($(du -k "$deb" | cut -f1) kB)"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Recommends\|Section\|Installed-Size\):/  \1:/p'

echo "== lintian"
lintian --fail-on error,warning --info "$deb" && echo "lintian: no errors or warnings"

echo "== files"
dpkg-deb --contents "$deb" | awk '{print $1, $6}'

scratch=$(mktemp -d)
emulator=""
display_server=""
cleanup() {
  if [ -n "$emulator" ]; then kill "$emulator" 2>/dev/null || true; wait "$emulator" 2>/dev/null || true; fi
  if [ -n "$display_server" ]; then kill "$display_server" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
root=$scratch/root
home=$scratch/home
mkdir -p "$root" "$home"
dpkg -x "$deb" "$root"
bin=$root/usr/bin
shipped=$root/usr/share/velmaro

# The user's environment: an empty home, nothing else pointing anywhere.
# env runs the program in its own process (exec), so $! of one started in
# the background is the program itself, which the cleanup ends.
user_env=(env -C / -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u VELMARO_PORTS_DIR -u VELMARO_PASSWORD HOME="$home")
run() { "${user_env[@]}" "$@"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "== velmaro-cli new, from /"
run "$bin/velmaro-cli" new "$home/klient.ust"
[ "$(wc -l < "$home/klient.ust")" -eq 322 ] || fail "klient.ust is not a settings file"

echo "== velmaro-cli read-clock against velmaro-emu, port from the shipped setup.txt"
port=$(head -n 1 "$shipped/setup.txt" | tr -dc '0-9')
"${user_env[@]}" "$bin/velmaro-emu" --port "$port" --password 1234 > "$scratch/emu.log" 2>&1 &
emulator=$!
for _ in $(seq 50); do grep -qs ready "$scratch/emu.log" && break; sleep 0.1; done
grep -q ready "$scratch/emu.log" || fail "velmaro-emu did not start: $(cat "$scratch/emu.log")"
run "$bin/velmaro-cli" read-clock || fail "read-clock"

echo "== velmaro, first start with an empty home, from /"
status=0
run env QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="velmaro.files.debug=true" \
  timeout 5 "$bin/velmaro" > "$scratch/velmaro.log" 2>&1 || status=$?
cat "$scratch/velmaro.log"
[ "$status" -eq 124 ] || fail "velmaro ended by itself (exit $status)"
grep -q "shipped $shipped/pomoc_mini.txt" "$scratch/velmaro.log" || fail "help texts not found"
grep -q "setup $home/.config/velmaro/setup.txt" "$scratch/velmaro.log" || fail "setup.txt not seeded"
cmp "$shipped/setup.txt" "$home/.config/velmaro/setup.txt" || fail "seeded setup.txt differs"
kill "$emulator"
wait "$emulator" 2>/dev/null || true
pgrep -f "^$bin/" >/dev/null && fail "a program of the package is still running"
emulator=""

echo "== .ust files: MIME type and desktop entry"
desktop=$root/usr/share/applications/velmaro.desktop
desktop-file-validate "$desktop" || fail "desktop entry"
# The databases as dpkg's triggers build them, in a data folder of the user's.
data=$home/.local/share
mkdir -p "$data/mime/packages" "$data/applications"
cp "$root/usr/share/mime/packages/velmaro.xml" "$data/mime/packages/"
cp "$desktop" "$data/applications/"
update-mime-database "$data/mime"
update-desktop-database "$data/applications"
file="$home/Pulpit/sklep Jana.UST"
mkdir -p "$(dirname "$file")"
run "$bin/velmaro-cli" new "$file" >/dev/null
mv "${file%.UST}.ust" "$file"
xdg() { run env XDG_DATA_HOME="$data" XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=X-Generic "$@"; }
type=$(xdg xdg-mime query filetype "$file")
echo "  $(basename "$file"): $type"
[ "$type" = application/x-velmaro-settings ] || fail "the MIME database does not know .ust files"
handler=$(xdg xdg-mime query default "$type")
echo "  opens with: $handler"
[ "$handler" = velmaro.desktop ] || fail "no program opens .ust files"

echo "== the desktop entry's Exec line with the file, under Xvfb"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "velmaro %f" ] || fail "Exec line: $exec_line"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
display_server=$!
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
# %f is one argument, however many blanks the name holds.
run env DISPLAY=":$(cat "$scratch/display")" "$bin/velmaro" "$file" > "$scratch/window.log" 2>&1 &
window=$!
title=""
for _ in $(seq 100); do
  title=$(DISPLAY=":$(cat "$scratch/display")" xwininfo -root -tree 2>/dev/null | grep -o '"VELMARO   |plik: [^"]*"' | head -n 1) || true
  [ -n "$title" ] && break
  sleep 0.2
done
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
echo "  window title: $title"
[ "$title" = '"VELMARO   |plik: sklep Jana.UST"' ] || fail "the file did not open: $(cat "$scratch/window.log")"

echo "== the package works from its scratch root"
