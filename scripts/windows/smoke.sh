#!/usr/bin/env bash
# Smoke tests of the Windows build under Wine, headless, in a fresh Wine prefix:
#  - the zip, unpacked anywhere, runs as a portable copy that keeps its
#    settings beside the program, the file dialog's own included: nothing
#    under HKCU\Software\QtProject;
#  - velmaro.exe carries its icon, version information and manifest; the
#    installer its version information;
#  - the installer refuses Windows 7, and a running program, velmaro.exe or
#    velmaro-cli.exe (exit 3, nothing changed); it upgrades an older
#    installation in place;
#  - a file it cannot write (held open by another program) ends the
#    installation with exit 2, silent or asked ("Ignoruj"), not with "running";
#  - the installer installs silently (/S): programs, Start-menu entry,
#    uninstaller; the same version again repairs the installation (exit 0),
#    and asked, it asks first;
#  - the installed velmaro.exe started from another folder shows its main
#    window (screenshot) and gives the user a setup.txt of their own;
#  - ".ust" files are registered to it, and one opened as Explorer opens it
#    (a double-click) shows in its window;
#  - velmaro-cli.exe new and resave write the same bytes as the Linux build;
#  - velmaro-cli.exe program and read against velmaro-emu through a COM port
#    that Wine maps to the emulator's pseudo-terminal;
#  - velmaro-cli.exe ports and find end while Wine's
#    COM1 (the machine's /dev/ttyS0, if any) blocks, and find names the
#    module on its port meanwhile, in the window as on the command line;
#  - the uninstaller refuses while the program runs and leaves it whole, also
#    when the program starts while it asks; a program file it cannot remove
#    ends it with exit 2, its entry and itself left for another try;
#  - the silent uninstaller removes the programs and the registration of
#    ".ust", and leaves the user's files;
#  - the installer leaves a newer installed version as it is (exit 5; asked, it says so).
# scripts/windows/smoke.sh INSTALLER ZIP LINUX_BIN_FOLDER SCREENSHOT.png OLDER_INSTALLER NEWER_INSTALLER
# OLDER_INSTALLER, NEWER_INSTALLER: the same files as an earlier and a later version.
# Everything it writes stays in its scratch folder: the Wine prefix and the
# home of the programs it runs are there, and Wine makes no menu entries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
installer=$(realpath "$1")
zip=$(realpath "$2")
linux_bin=$(realpath "$3")
screenshot=$(realpath -m "$4")
older_installer=$(realpath "$5")
newer_installer=$(realpath "$6")
version=$(basename "$installer" | sed -n 's/^velmaro-\(.*\)-instalator\.exe$/\1/p')
fixtures=$(cd "$here/../../tests/cli/fixtures" && pwd)

wine=/usr/lib/wine/wine64
scratch=$(mktemp -d /tmp/velmaro-wine.XXXXXX)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8
# No Gecko or Mono prompts, and no menu entries, icons or file types of the
# installed programs in the desktop's menus (winemenubuilder).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share \
  XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$HOME"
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
# every start; a port named in its registry key stays. A number past COM16,
# as Windows gives a second USB adapter, which the program's list must reach.
port=20
ports=$scratch/ports
mkdir -p "$ports"
export VELMARO_PORTS_DIR=$ports # where velmaro-emu and the Linux build find the port
time "$wine" wineboot -i >/dev/null 2>&1
# This Wine calls a new prefix Windows 7; the programs need 10 or later.
windows_version() { "$wine" reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null 2>&1; /usr/lib/wine/wineserver -w; }
windows_version win10
# No window manager runs here, so Wine makes a window active when it gets
# the keyboard focus, as a click would: keys then reach a window that
# another program's window has covered.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /d N /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$port" /d "$ports/com$port" /f >/dev/null 2>&1
/usr/lib/wine/wineserver -w

program_files="$WINEPREFIX/drive_c/Program Files/Velmaro"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmaro mini"
user_config="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/velmaro"

# Starts a program from another folder and waits for the main window: its
# X window id, or nothing after 60 s. The program keeps running ($gui).
# More arguments go to wine after the program.
start_window() {
  start_window_titled "Velmaro  mini" "$@"
}
start_window_titled() {
  local title=$1
  shift
  mkdir -p "$scratch/elsewhere"
  (cd "$scratch/elsewhere" && exec "$wine" "$@") &
  gui=$!
  pids+=($gui)
  for _ in $(seq 120); do
    window=$(window_titled "$title")
    [ -n "$window" ] && return 0
    sleep 0.5
  done
  window=""
}
stop_window() { kill "$gui" 2>/dev/null || true; wait "$gui" 2>/dev/null || true; }
# The X window id of a window of that title (but not the window OTHER), or nothing.
window_titled() { # TITLE [OTHER]
  xwininfo -root -tree 2>/dev/null | awk -v title="\"$1\"" -v other="${2:-}" 'index($0, title) && $1 != other {print $1; exit}'
}
# Waits up to 30 s for a window of that title: its X window id, or nothing.
find_window() {
  local found=""
  for _ in $(seq 60); do
    found=$(window_titled "$1")
    [ -n "$found" ] && break
    sleep 0.5
  done
  echo "$found"
}
no_key() { ! "$wine" reg query "$1" >/dev/null 2>&1; }
# Types keys into a window, as a user at the keyboard would.
type_keys() {
  local window=$1
  shift
  xdotool windowfocus "$window" >/dev/null 2>&1
  sleep 0.5
  xdotool key --clearmodifiers "$@" >/dev/null 2>&1
}

# Types KEY into WINDOW until CONDITION holds, 10 s each time, at most three
# times: a window just mapped, or just given back the focus, may miss a key.
type_until() { # WINDOW KEY CONDITION...
  local window=$1 key=$2
  shift 2
  for _ in 1 2 3; do
    type_keys "$window" "$key"
    for _ in $(seq 20); do "$@" && return 0; sleep 0.5; done
  done
  return 1
}
# Waits up to SECONDS for CONDITION.
wait_until() { # SECONDS CONDITION...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}
hidden() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
has_file_dialog() { dialog=$(window_titled "Odczytaj ustawienia") && [ -n "$dialog" ]; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }
# Opens the file dialog with Ctrl+O, closes it with Esc and ends the program
# with Ctrl+Q, as a user does: Qt writes the dialog's state as it closes.
use_file_dialog() { # PROGRAM
  start_window "$1"
  [ -n "$window" ] || return 1
  if type_until "$window" ctrl+o has_file_dialog && type_until "$dialog" Escape hidden "$dialog" \
    && type_until "$window" ctrl+q has_ended "$gui"; then
    wait "$gui" 2>/dev/null || true
    return 0
  fi
  stop_window
  return 1
}

echo "-- portable zip"
portable="$scratch/Pendrive Jana"
mkdir -p "$portable"
unzip -q "$zip" -d "$portable"
check "the unpacked velmaro.exe opens and closes its file dialog, and ends with Ctrl+Q" \
  use_file_dialog "$portable/Velmaro/velmaro.exe"
check "its settings stay beside it" test ! -e "$user_config/setup.txt"
check "the file dialog's state stays beside it (QtProject.ini)" grep -q lastVisited "$portable/Velmaro/QtProject.ini"
check "no key HKCU\\Software\\QtProject is left" no_key 'HKCU\Software\QtProject'
# Every Qt program of the user shares that key: another one's state stays as it was.
host_qt_key='HKCU\Software\QtProject\OrganizationDefaults\FileDialog'
"$wine" reg add "$host_qt_key" /v lastVisited /d 'file:///C:/inny program' /f >/dev/null 2>&1
qt_key_values() { "$wine" reg query "$host_qt_key" 2>/dev/null | tr -d '\r'; }
qt_key_values > "$scratch/host-qt-key"
check "run again with another program's key there" use_file_dialog "$portable/Velmaro/velmaro.exe"
check "that key stays as it was" cmp -s "$scratch/host-qt-key" <(qt_key_values)
"$wine" reg delete 'HKCU\Software\QtProject' /f >/dev/null 2>&1

echo "-- resources"
# Strings of a resource as text, one a line (they are UTF-16 inside).
resource_text() { wrestool -x --raw --type="$2" "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -s '\000-\037' '\n'; }
unzip -q -o "$zip" Velmaro/velmaro.exe -d "$scratch/new"
new_exe=$scratch/new/Velmaro/velmaro.exe
resource_text "$new_exe" 16 > "$scratch/version.txt"
version_value() { grep -A1 -xF "$1" "$scratch/version.txt" | sed -n 2p; }
for pair in "ProductName=Velmaro mini" "CompanyName=Velmaro Elektronika Sp. z o.o." "FileVersion=$version" \
  "ProductVersion=$version"; do
  check "velmaro.exe version information: $pair" test "$(version_value "${pair%%=*}")" = "${pair#*=}"
done
check "velmaro.exe version information: FileDescription $(version_value FileDescription)" \
  test -n "$(version_value FileDescription)"
wrestool -x --type=14 "$new_exe" -o "$scratch/velmaro.ico" 2>/dev/null || true
check "velmaro.exe icon, 16 to 256 pixels" \
  test "$(icotool -l "$scratch/velmaro.ico" 2>/dev/null | grep -cE -- '--width=(16|24|32|48|64|128|256) ')" -eq 7
wrestool -x --raw --type=24 "$new_exe" > "$scratch/manifest.xml"
check "velmaro.exe manifest: per-monitor DPI aware" grep -q 'PerMonitorV2' "$scratch/manifest.xml"
check "velmaro.exe manifest: Windows 10 and 11" grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' "$scratch/manifest.xml"
check "installer version information" grep -qxF "$version" <(resource_text "$installer" 16)

# Exit code of a program: the uninstaller gives it only when told where it
# is (_?=), which must reach it unquoted, as a batch file passes it.
run_batch() {
  printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" > "$WINEPREFIX/drive_c/run.bat"
  local status=0
  "$wine" cmd /c 'C:\run.bat' >/dev/null 2>&1 || status=$?
  echo "$status"
}
# Runs the installer as a user does (no /S), pictures its first message in
# PICTURE and answers it with KEY: the exit code, "no message" or "hangs".
answer_installer() { # KEY PICTURE
  "$wine" "$installer" >/dev/null 2>&1 &
  local asking=$! message status=0
  message=$(find_window "Instalator Velmaro mini")
  if [ -z "$message" ]; then
    kill "$asking"; wait "$asking" 2>/dev/null || true; echo "no message"; return
  fi
  import -display "$DISPLAY" -window "$message" "$2"
  type_keys "$message" "$1"
  for _ in $(seq 60); do kill -0 "$asking" 2>/dev/null || break; sleep 0.5; done
  if kill -0 "$asking" 2>/dev/null; then
    kill "$asking"; wait "$asking" 2>/dev/null || true; echo "hangs"; return
  fi
  wait "$asking" || status=$?
  echo "$status"
}
installed_version() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmaro' /v DisplayVersion 2>/dev/null \
    | tr -d '\r' | awk '/DisplayVersion/ {print $3}'
}

echo "-- Windows 7"
windows_version win7
status=0; "$wine" "$installer" /S || status=$?
check "the installer refuses Windows 7 (exit $status)" test "$status" -eq 4
check "nothing installed on Windows 7" test ! -e "$program_files"
windows_version win10

echo "-- upgrade over an older version"
check "older installer /S exits 0" "$wine" "$older_installer" /S
older_version=$(installed_version)
check "older version $older_version installed" test -n "$older_version" -a "$older_version" != "$version"
start_window "C:\\Program Files\\Velmaro\\velmaro.exe"
status=0; "$wine" "$installer" /S || status=$?
check "installer /S with the older velmaro.exe running exits 3 (exit $status)" test "$status" -eq 3
check "the running installation stays as it was" test "$(installed_version)" = "$older_version"
stop_window

echo "-- silent install"
check "installer /S over the older version exits 0" "$wine" "$installer" /S
check "the installation is version $version" test "$(installed_version)" = "$version"
check "velmaro.exe replaced by the new one" cmp -s "$program_files/velmaro.exe" "$new_exe"
for file in velmaro.exe velmaro-cli.exe setup.txt pomoc_mini.txt instrukcja_mini.pdf odinstaluj.exe; do
  check "installed $file" test -f "$program_files/$file"
done
check "Start-menu entry" test -f "$start_menu/Velmaro mini.lnk"
check "shipped setup.txt is read-only" test "$(stat -c %a "$program_files/setup.txt")" = 444

echo "-- the same version again"
# What the installer owns, with sizes and times: whether a run changed anything.
installed_files() { (cd "$program_files" && find . -type f -printf '%p %s %T@\n' | sort); }
installed_files > "$scratch/before"
status=$(answer_installer n "$scratch/reinstall-question.png")
check "asked, the installer asks before installing $version again; \"Nie\" ends it with exit 1 ($status)" \
  test "$status" = 1
check "and changes nothing" cmp -s "$scratch/before" <(installed_files)
rm "$program_files/pomoc_mini.txt"
check "installer /S over the same version exits 0" "$wine" "$installer" /S
check "and puts back a missing file" test -f "$program_files/pomoc_mini.txt"
check "the installation is still version $version" test "$(installed_version)" = "$version"

echo "-- a file held open by another program"
# A tiny Windows program holds an installed file open as a document viewer
# does: others may read it, nobody may write or delete it.
hold_file_exe=$scratch/hold_file.exe
x86_64-w64-mingw32-gcc-posix -municode -O2 -s -o "$hold_file_exe" "$here/hold_file.c"
hold_file() { # NAME
  rm -f "$WINEPREFIX/drive_c/held"
  "$wine" "$hold_file_exe" "C:\\Program Files\\Velmaro\\$1" 'C:\held' >/dev/null 2>&1 &
  holder=$!
  pids+=($holder)
  wait_until 60 test -e "$WINEPREFIX/drive_c/held"
}
release_file() { kill "$holder"; wait "$holder" 2>/dev/null || true; }
# Another message of the installer than MESSAGE: its X window id in $next.
next_message() { next=$(window_titled "Instalator Velmaro mini" "$1"); [ -n "$next" ]; }
# Runs the installer as a user does over the same version while a file is
# held: "Tak" to installing again, "Ignore" to the file it cannot write, OK
# to its report of that, and "Anuluj" on the last page. The exit code, or
# the step it stopped at.
ignore_unwritable_file() {
  "$wine" "$installer" >/dev/null 2>&1 &
  local asking=$! question error report page status=0
  question=$(find_window "Instalator Velmaro mini")
  if [ -n "$question" ] && type_until "$question" Return next_message "$question" && error=$next \
    && type_until "$error" i next_message "$error" && report=$next \
    && type_until "$report" Return hidden "$report"; then
    # NSIS ends the caption of its own window with a blank.
    page=$(window_titled "Instalator Velmaro mini ")
    if type_until "$page" Return has_ended "$asking"; then
      wait "$asking" || status=$?
      echo "$status"
      return
    fi
  fi
  kill "$asking"; wait "$asking" 2>/dev/null || true
  echo "stopped at question ${question:-none}, error ${error:-none}, report ${report:-none}"
}
check "another program holds instrukcja_mini.pdf open" hold_file instrukcja_mini.pdf
rm "$program_files/pomoc_mini.txt"
status=0; "$wine" "$installer" /S || status=$?
check "installer /S that cannot write instrukcja_mini.pdf exits 2, not 3 (exit $status)" test "$status" -eq 2
check "and writes the other files" test -f "$program_files/pomoc_mini.txt"
status=$(ignore_unwritable_file)
check "asked, it offers to ignore the file, and then ends with exit 2 ($status)" test "$status" = 2
release_file
check "another program holds velmaro.exe open, not running it" hold_file velmaro.exe
status=0; "$wine" "$installer" /S || status=$?
check "installer /S that cannot write velmaro.exe exits 2, not 3 (exit $status)" test "$status" -eq 2
release_file
check "installer /S once the files are free exits 0" "$wine" "$installer" /S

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

echo "-- .ust files open in the program"
classes='HKLM\Software\Classes'
# The default value of a registry key, or nothing when there is no such key.
default_value() {
  "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'
}
check ".ust files are Velmaro.Ustawienia" test "$(default_value "$classes\\.ust")" = Velmaro.Ustawienia
check "which opens with velmaro.exe" \
  test "$(default_value "$classes\\Velmaro.Ustawienia\\shell\\open\\command")" = '"C:\Program Files\Velmaro\velmaro.exe" "%1"'
mkdir -p "$scratch/Pulpit"
cp "$fixtures/new.ust" "$scratch/Pulpit/sklep Jana.ust"
# start goes through ShellExecute, as a double-click in Explorer does.
start_window_titled "VELMARO   |plik: sklep Jana.ust" start /wait /unix "$scratch/Pulpit/sklep Jana.ust"
check "a .ust file opened from Explorer shows in the window" test -n "$window"
stop_window
# start only handed the file over: the program itself still runs.
"$wine" taskkill /f /im velmaro.exe >/dev/null 2>&1 || true

echo "-- files written by velmaro-cli.exe and by the Linux build"
cli() { "$wine" "C:\\Program Files\\Velmaro\\velmaro-cli.exe" "$@"; }
check "velmaro-cli.exe --version says $version" test "$(cli --version 2>/dev/null | tr -d '\r')" = "velmaro-cli $version"
# Written as UTF-8, which the program switches a console to.
check "velmaro-cli.exe writes Polish letters in UTF-8" grep -q "Użycie: velmaro-cli" <(cli --help 2>/dev/null)
mkdir -p "$scratch/files/windows" "$scratch/files/linux"
# Relative names, so that Wine's path mapping plays no part.
cp "$fixtures"/*.ust "$scratch/files/windows/"
# resave writes the file and says with exit 1 or 2 which odd values it did not keep.
kept_what_it_could() { local status=0; "$@" || status=$?; [ "$status" -le 2 ]; }
(cd "$scratch/files/windows" && cli new nowy >/dev/null 2>&1 && for f in "$fixtures"/*.ust; do
  kept_what_it_could cli resave "$(basename "$f")" "resaved-$(basename "$f" .ust)" >/dev/null 2>&1; done) \
  || fail "velmaro-cli.exe new/resave"
(cd "$scratch/files/linux" && "$linux_bin/velmaro-cli" new nowy >/dev/null && for f in "$fixtures"/*.ust; do
  kept_what_it_could "$linux_bin/velmaro-cli" resave "$f" "resaved-$(basename "$f" .ust)" 2>/dev/null >/dev/null; done)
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
stop_emulator() { kill "$emu"; wait "$emu" 2>/dev/null || true; }
received() { sed -n 's/^RX [0-9]* //p' "$1" | tr -d '\n'; }
# A file whose odd values the pre-programming check objects to, programmed
# anyway (--force): the odd values must travel the same way too.
sample="$fixtures/odd-resaved.ust"
cp "$sample" "$scratch/files/windows/sample.ust"

emulator "$scratch/linux.log"
check "Linux velmaro-cli program" "$linux_bin/velmaro-cli" program "$sample" --port "$port" --password 1234 --force 2>/dev/null
check "Linux velmaro-cli read" "$linux_bin/velmaro-cli" read "$scratch/files/linux/odczyt" --port "$port" --password 'Hasło' 2>/dev/null
stop_emulator

emulator "$scratch/windows.log"
# velmaro-cli.exe run in the Windows files' folder; its output in cli.out,
# its time in $elapsed.
timed_cli() {
  local started=$SECONDS status=0
  (cd "$scratch/files/windows" && timeout 60 "$wine" "C:\\Program Files\\Velmaro\\velmaro-cli.exe" "$@" \
    >"$scratch/cli.out" 2>&1) || status=$?
  elapsed=$((SECONDS - started))
  return "$status"
}
windows_cli() {
  local status=0
  timed_cli "$@" || status=$?
  [ "$status" -eq 0 ] && return 0
  # How far it got: what reached the module and what the program said last.
  echo "      exit $status; the module received $(grep -c '^RX' "$scratch/windows.log" || true) bytes"
  tail -3 "$scratch/cli.out" | sed 's/^/      /'
  return 1
}
check "velmaro-cli.exe program" windows_cli program sample.ust --port "$port" --password 1234 --force
check "velmaro-cli.exe read" windows_cli read odczyt --port "$port" --password 'Hasło'
stop_emulator
check "the module received the same bytes from both builds" \
  test "$(received "$scratch/windows.log")" = "$(received "$scratch/linux.log")"
check "odczyt.ust identical" same_bytes "$scratch/files/windows/odczyt.ust" "$scratch/files/linux/odczyt.ust"

echo "-- the installer while velmaro-cli.exe runs"
# signal --watch polls the module until it is stopped. Running, the program's
# file cannot be written either: "running" is exit 3, a file the installer
# could not write would have been exit 2.
emulator "$scratch/watch.log"
(cd "$scratch/files/windows" && exec "$wine" "C:\\Program Files\\Velmaro\\velmaro-cli.exe" signal --watch \
  --port "$port" >"$scratch/watch.out" 2>&1) &
watching=$!
pids+=($watching)
polled() { grep -q '^RX [0-9]* 67$' "$scratch/watch.log"; } # "g", the signal's request
check "velmaro-cli.exe signal --watch polls the module" wait_until 60 polled
installed_files > "$scratch/before"
status=0; "$wine" "$installer" /S || status=$?
check "installer /S with velmaro-cli.exe running exits 3, not 2 (exit $status)" test "$status" -eq 3
check "and changes nothing" cmp -s "$scratch/before" <(installed_files)
kill "$watching"; wait "$watching" 2>/dev/null || true
stop_emulator

echo "-- the search with a port that blocks"
# Wine maps COM1 to the machine's /dev/ttyS0; where that is an idle on-board
# port, its open hangs inside the wait the serial port starts on opening.
emulator "$scratch/search.log"
# Each must end at all (a port that blocks would hold it until the timeout,
# exit 124); their times are shown, not judged: they follow the machine's load.
check "velmaro-cli.exe ports ends" timed_cli ports
echo "      in ${elapsed} s"
status=0; timed_cli find || status=$?
check "velmaro-cli.exe find ends, whatever blocks (exit $status, ${elapsed} s)" test "$status" -le 1
grep -a "zablokowany" "$scratch/cli.out" | sed 's/^/      /' || true
check "find names the module on COM$port, whatever else blocks" grep -qa "COM$port.*moduł" "$scratch/cli.out"
stop_emulator
# The same in the window: Plik → Ustawienia portu, "Znajdź moduł" (Alt+Z),
# then OK (Enter: the search leaves the focus on it once it has chosen). The
# search runs from the module's first request until the title is back.
emulator "$scratch/window-search.log"
first_setup_line() { head -1 "$user_config/setup.txt" | tr -d '\r'; }
# The module's log has a byte a line, in hex: "U" (55), the clock's request.
had_request() { grep -q '^RX [0-9]* 55$' "$scratch/window-search.log"; }
searching() { [ -n "$(window_titled "Port-szukanie...")" ] || had_request; }
searched() { had_request && [ -n "$(window_titled "Ustawienia portu")" ]; }
chose_port() { [ "$(first_setup_line)" = "$port" ]; }
start_window "C:\\Program Files\\Velmaro\\velmaro.exe"
dialog=""
[ -n "$window" ] && type_keys "$window" alt+p Down Down Down Down Down Down Down Return && dialog=$(find_window "Ustawienia portu")
if [ -n "$dialog" ]; then
  # Alt+Z again would stop it: typed again only while the search has not begun.
  check "its \"Znajdź moduł\" (Alt+Z) starts the search" type_until "$dialog" alt+z searching
  check "the search ends" wait_until 60 searched
  check "the window's \"Znajdź moduł\" chooses COM$port, whatever else blocks" type_until "$dialog" Return chose_port
else
  fail "the window opens \"Ustawienia portu\""
fi
stop_window
stop_emulator

echo "-- uninstall while the program runs"
start_window "C:\\Program Files\\Velmaro\\velmaro.exe"
status=$(run_batch '"C:\Program Files\Velmaro\odinstaluj.exe" /S _?=C:\Program Files\Velmaro')
check "uninstaller /S with velmaro.exe running exits 3 (exit $status)" test "$status" -eq 3
"$wine" "$program_files/odinstaluj.exe" /S || true
# The copy the uninstaller hands the work to (%TEMP%\~nsuN.tmp\Un.exe) ends.
uninstaller_copy_ended() { ! pgrep -f 'nsu[^\\]*\.tmp\\Un\.exe' >/dev/null; }
check "the uninstaller's copy ends" wait_until 60 uninstaller_copy_ended
check "velmaro.exe stays" test -f "$program_files/velmaro.exe"
check "the installation stays listed" test "$(installed_version)" = "$version"
check "its Start-menu entry stays" test -f "$start_menu/Velmaro mini.lnk"
stop_window

echo "-- the program started while the uninstaller asks"
# The uninstaller run in place, as a user runs it, its exit code in a file.
rm -f "$scratch/uninstall.status"
(run_batch '"C:\Program Files\Velmaro\odinstaluj.exe" _?=C:\Program Files\Velmaro' >"$scratch/uninstall.status") &
uninstalling=$!
installed_files > "$scratch/before"
page=$(find_window "Deinstalator Velmaro mini ")
start_window "C:\\Program Files\\Velmaro\\velmaro.exe"
next_uninstaller_message() { next=$(window_titled "Deinstalator Velmaro mini" "$page"); [ -n "$next" ]; }
if [ -n "$page" ] && [ -n "$window" ] && type_until "$page" Return next_uninstaller_message; then
  pass "\"Odinstaluj\" with the program started since says it runs"
  type_until "$next" Escape has_ended "$uninstalling" || true
else
  fail "\"Odinstaluj\" with the program started since says it runs"
fi
kill "$uninstalling" 2>/dev/null || true
wait "$uninstalling" 2>/dev/null || true
check "\"Anuluj\" then ends it with exit 3 ($(cat "$scratch/uninstall.status"))" test "$(cat "$scratch/uninstall.status")" = 3
check "every installed file stays" cmp -s "$scratch/before" <(installed_files)
check "the installation stays listed" test "$(installed_version)" = "$version"
stop_window

echo "-- a program file the uninstaller cannot remove"
check "another program holds velmaro.exe open" hold_file velmaro.exe
status=$(run_batch '"C:\Program Files\Velmaro\odinstaluj.exe" /S _?=C:\Program Files\Velmaro')
check "uninstaller /S that cannot remove velmaro.exe exits 2 (exit $status)" test "$status" -eq 2
check "the installation stays listed" test "$(installed_version)" = "$version"
check "its uninstaller stays" test -f "$program_files/odinstaluj.exe"
check "its Start-menu entry stays" test -f "$start_menu/Velmaro mini.lnk"
release_file

echo "-- silent uninstall"
cp "$sample" "$program_files/moje.ust"
check "uninstaller /S exits 0" "$wine" "$program_files/odinstaluj.exe" /S
# NSIS hands the work to a copy of itself and returns at once.
for _ in $(seq 60); do [ -e "$program_files/velmaro.exe" ] || break; sleep 0.5; done
check "programs removed" test ! -e "$program_files/velmaro.exe"
check "a settings file saved beside them stays" test -f "$program_files/moje.ust"
check "Start-menu entry removed" test ! -e "$start_menu"
check "the user's setup.txt stays" test -f "$user_config/setup.txt"
check ".ust no longer registered" no_key "$classes\\.ust"
check "its file type removed" no_key "$classes\\Velmaro.Ustawienia"

echo "-- a newer version stays"
check "newer installer /S exits 0" "$wine" "$newer_installer" /S
newer_version=$(installed_version)
check "newer version $newer_version installed" test -n "$newer_version" -a "$newer_version" != "$version"
installed_files > "$scratch/before"
status=0; "$wine" "$installer" /S || status=$?
check "installer /S over version $newer_version exits 5 (exit $status)" test "$status" -eq 5
check "the newer installation stays as it was" cmp -s "$scratch/before" <(installed_files)
check "and stays listed as $newer_version" test "$(installed_version)" = "$newer_version"
status=$(answer_installer Return "$scratch/newer-refused.png")
check "asked, the installer says why it stops, and ends with exit 5 ($status)" test "$status" = 5
check "the newer installation still stays as it was" cmp -s "$scratch/before" <(installed_files)

echo
[ "$failures" -eq 0 ] && echo "Wine smoke tests passed" || echo "Wine smoke tests: $failures failed"
[ "$failures" -eq 0 ]
