#!/usr/bin/env bash
# Smoke tests of the Windows build under Wine, headless, in a fresh Wine prefix:
#  - the zip, unpacked anywhere, runs as a portable copy that keeps its
#    settings beside the program;
#  - the installer installs silently (/S): programs, Start-menu entry, uninstaller;
#  - the installed velmaro.exe started from another folder shows its main
#    window (screenshot) and gives the user a setup.txt of their own;
#  - velmaro-cli.exe new and resave write the same bytes as the Linux build;
#  - velmaro-cli.exe program and read against velmaro-emu through a COM port
#    that Wine maps to the emulator's pseudo-terminal;
#  - the silent uninstaller removes the programs and leaves the user's files.
# scripts/windows/smoke.sh INSTALLER ZIP LINUX_BIN_FOLDER SCREENSHOT.png
set -euo pipefail
installer=$(realpath "$1")
zip=$(realpath "$2")
linux_bin=$(realpath "$3")
screenshot=$(realpath -m "$4")
fixtures=$(cd "$(dirname "$0")/../../tests/cli/fixtures" && pwd)

wine=/usr/lib/wine/wine64
scratch=$(mktemp -d /tmp/velmaro-wine.XXXXXX)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
failures=0
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

pass() { echo "ok    $1"; }
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
same_bytes() { cmp "$1" "$2" && echo "      $(basename "$1") = $(basename "$2") ($(stat -c %s "$1") bytes)"; }

echo "$("$wine" --version), prefix $WINEPREFIX"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$scratch/display")

# Wine's mount manager makes comN links to the machine's own serial ports on
# every start; a port named in its registry key stays.
port=7
ports=$scratch/ports
mkdir -p "$ports"
export VELMARO_PORTS_DIR=$ports # where velmaro-emu and the Linux build find the port
time "$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$port" /d "$ports/com$port" /f >/dev/null 2>&1
/usr/lib/wine/wineserver -w

program_files="$WINEPREFIX/drive_c/Program Files/Velmaro"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmaro mini"
user_config="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/velmaro"

# Starts a program from another folder and waits for the main window: its
# X window id, or nothing after 60 s. The program keeps running ($gui).
start_window() {
  mkdir -p "$scratch/elsewhere"
  (cd "$scratch/elsewhere" && exec "$wine" "$1") &
  gui=$!
  pids+=($gui)
  for _ in $(seq 120); do
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Velmaro  mini"/ {print $1; exit}')
    [ -n "$window" ] && return 0
    sleep 0.5
  done
  window=""
}
stop_window() { kill "$gui" 2>/dev/null || true; wait "$gui" 2>/dev/null || true; }

echo "-- portable zip"
portable="$scratch/Pendrive Jana"
mkdir -p "$portable"
unzip -q "$zip" -d "$portable"
start_window "$portable/Velmaro/velmaro.exe"
check "the unpacked velmaro.exe shows \"Velmaro  mini\"" test -n "$window"
stop_window
check "its settings stay beside it" test ! -e "$user_config/setup.txt"

echo "-- silent install"
check "installer /S exits 0" "$wine" "$installer" /S
for file in velmaro.exe velmaro-cli.exe setup.txt pomoc_mini.txt instrukcja_mini.pdf odinstaluj.exe; do
  check "installed $file" test -f "$program_files/$file"
done
check "Start-menu entry" test -f "$start_menu/Velmaro mini.lnk"
check "shipped setup.txt is read-only" test "$(stat -c %a "$program_files/setup.txt")" = 444

echo "-- installed program"
start_window "C:\\Program Files\\Velmaro\\velmaro.exe"
if [ -n "$window" ]; then
  pass "velmaro.exe shows \"Velmaro  mini\""
  sleep 2 # the first paint
  mkdir -p "$(dirname "$screenshot")"
  import -display "$DISPLAY" -window "$window" "$screenshot" && echo "      screenshot $screenshot"
else
  fail "velmaro.exe shows \"Velmaro  mini\" within 60 s"
fi
check "first start gives the user a setup.txt" test -f "$user_config/setup.txt"
stop_window

echo "-- files written by velmaro-cli.exe and by the Linux build"
cli() { "$wine" "C:\\Program Files\\Velmaro\\velmaro-cli.exe" "$@"; }
mkdir -p "$scratch/files/windows" "$scratch/files/linux"
# Relative names, so that Wine's path mapping plays no part.
cp "$fixtures"/*.ust "$scratch/files/windows/"
(cd "$scratch/files/windows" && cli new nowy >/dev/null 2>&1 && for f in "$fixtures"/*.ust; do
  cli resave "$(basename "$f")" "resaved-$(basename "$f" .ust)" >/dev/null 2>&1; done) || fail "velmaro-cli.exe new/resave"
(cd "$scratch/files/linux" && "$linux_bin/velmaro-cli" new nowy >/dev/null && for f in "$fixtures"/*.ust; do
  "$linux_bin/velmaro-cli" resave "$f" "resaved-$(basename "$f" .ust)" >/dev/null; done)
for f in nowy.ust $(cd "$fixtures" && ls *.ust | sed 's/^/resaved-/'); do
  check "$f identical" same_bytes "$scratch/files/windows/$f" "$scratch/files/linux/$f"
done

echo "-- module commands through COM$port"
emulator() {
  "$linux_bin/velmaro-emu" --port "$port" --pin 12 --log "$1" >"$1.out" 2>&1 &
  emu=$!
  pids+=($emu)
  for _ in $(seq 50); do grep -q ready "$1.out" && return 0; sleep 0.1; done
}
received() { sed -n 's/^RX [0-9]* //p' "$1" | tr -d '\n'; }
# A file whose odd values the pre-programming check objects to, programmed
# anyway (--force): the odd values must travel the same way too.
sample="$fixtures/odd-resaved.ust"
cp "$sample" "$scratch/files/windows/sample.ust"

emulator "$scratch/linux.log"
check "Linux velmaro-cli program" "$linux_bin/velmaro-cli" program "$sample" --port "$port" --password 1234 --force 2>/dev/null
check "Linux velmaro-cli read" "$linux_bin/velmaro-cli" read "$scratch/files/linux/odczyt" --port "$port" --password 'Hasło' 2>/dev/null
kill "$emu"; wait "$emu" 2>/dev/null || true

emulator "$scratch/windows.log"
windows_cli() {
  local status=0
  (cd "$scratch/files/windows" && timeout 60 "$wine" "C:\\Program Files\\Velmaro\\velmaro-cli.exe" "$@" \
    >"$scratch/cli.out" 2>&1) || status=$?
  [ "$status" -eq 0 ] && return 0
  # How far it got: what reached the module and what the program said last.
  echo "      exit $status; the module received $(grep -c '^RX' "$scratch/windows.log" || true) bytes"
  tail -3 "$scratch/cli.out" | sed 's/^/      /'
  return 1
}
check "velmaro-cli.exe program" windows_cli program sample.ust --port "$port" --password 1234 --force
check "velmaro-cli.exe read" windows_cli read odczyt --port "$port" --password 'Hasło'
kill "$emu"; wait "$emu" 2>/dev/null || true
check "the module received the same bytes from both builds" \
  test "$(received "$scratch/windows.log")" = "$(received "$scratch/linux.log")"
check "odczyt.ust identical" same_bytes "$scratch/files/windows/odczyt.ust" "$scratch/files/linux/odczyt.ust"

echo "-- silent uninstall"
cp "$sample" "$program_files/moje.ust"
check "uninstaller /S exits 0" "$wine" "$program_files/odinstaluj.exe" /S
# NSIS hands the work to a copy of itself and returns at once.
for _ in $(seq 60); do [ -e "$program_files/velmaro.exe" ] || break; sleep 0.5; done
check "programs removed" test ! -e "$program_files/velmaro.exe"
check "a settings file saved beside them stays" test -f "$program_files/moje.ust"
check "Start-menu entry removed" test ! -e "$start_menu"
check "the user's setup.txt stays" test -f "$user_config/setup.txt"

echo
[ "$failures" -eq 0 ] && echo "Wine smoke tests passed" || echo "Wine smoke tests: $failures failed"
[ "$failures" -eq 0 ]
