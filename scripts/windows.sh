#!/usr/bin/env bash
# Builds the Windows installer and the portable zip, then tests them under Wine.
#   scripts/windows.sh           everything: packages, Qt for Windows (once per machine),
#                                velmaro.exe and velmaro-cli.exe, installer, zip, smoke tests
#   scripts/windows.sh --no-test the same without the Wine tests
#   SCREENSHOT_TO_DOCS=1 scripts/windows.sh   also copies the window's screenshot into docs/screenshots/
# Outputs in build-windows/dist/: velmaro-<version>-instalator.exe, velmaro-<version>-win64.zip;
# the window under Wine in build-windows/windows-wine.png (a run leaves the checkout as it was).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

stage() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

stage "Packages"
scripts/deps.sh g++-mingw-w64-x86-64-posix mingw-w64-tools qt6-base-dev-tools nsis wine64 zip unzip imagemagick icoutils tcl \
  xdotool

stage "Qt for Windows"
qt=$(scripts/windows/qt.sh)
echo "$qt"

# The Linux build provides the manual and the icon (rendered by Linux
# programs), the emulator and the reference files the Windows programs must match.
stage "Linux programs"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build build --parallel "$(nproc)" --target velmaro-cli velmaro-emu manual icon

stage "Windows programs"
# Static C and C++ runtimes: the two programs need no DLL beside them.
"$qt/bin/qt-cmake" -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DVELMARO_WINDOWS_ICON="$root/build/icons/velmaro.ico" \
  -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++" >/dev/null
cmake --build build-windows --parallel "$(nproc)" --target velmaro velmaro-cli

stage "Installer and zip"
version=$(sed -n 's/^project(velmaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
files=build-windows/Velmaro
dist=build-windows/dist
rm -rf "$files" "$dist"
mkdir -p "$files" "$dist"
for program in velmaro velmaro-cli; do
  x86_64-w64-mingw32-strip -o "$files/$program.exe" "build-windows/bin/$program.exe"
done
cp build-windows/bin/setup.txt build-windows/bin/pomoc_mini.txt build/bin/instrukcja_mini.pdf "$files/"
installer=$dist/velmaro-$version-instalator.exe
# Version information wants four numbers.
installer_for() { # VERSION STAGE OUTFILE
  local numbers
  numbers=$(echo "$1.0.0.0" | cut -d. -f1-4)
  makensis -V2 -DVERSION="$1" -DVERSION4="$numbers" -DICON="$root/build/icons/velmaro.ico" -DSTAGE="$root/$2" \
    -DOUTFILE="$root/$3" scripts/windows/installer.nsi
}
installer_for "$version" "$files" "$installer"
# Unpacked anywhere, the zip is a portable copy: its setup.txt is writable.
(cd build-windows && zip -qr "dist/velmaro-$version-win64.zip" Velmaro)
ls -l "$dist"

if [ "${1:-}" != "--no-test" ]; then
  stage "Tests under Wine"
  # An earlier version to upgrade from and a later one not to replace: the
  # same files, velmaro.exe with a byte more at its end (which Windows
  # ignores), so which one is installed shows.
  other_installer() { # VERSION BYTE
    local other=build-windows/velmaro-$1
    rm -rf "$other" && cp -r "$files" "$other"
    printf '%s' "$2" >> "$other/velmaro.exe"
    installer_for "$1" "$other" "build-windows/velmaro-$1-instalator.exe"
  }
  newer=$((${version%%.*} + 1)).0
  other_installer 0.9 x
  other_installer "$newer" y
  screenshot=build-windows/windows-wine.png
  rm -f "$screenshot"
  scripts/windows/smoke.sh "$installer" "$dist/velmaro-$version-win64.zip" build/bin "$screenshot" \
    build-windows/velmaro-0.9-instalator.exe "build-windows/velmaro-$newer-instalator.exe"
  if [ -n "${SCREENSHOT_TO_DOCS:-}" ]; then
    cp "$screenshot" docs/screenshots/windows-wine.png
    echo "screenshot: docs/screenshots/windows-wine.png"
  fi
fi
stage "Done"
