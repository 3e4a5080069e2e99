#!/usr/bin/env bash
# Builds a static Qt 6.4.2 for 64-bit Windows (MinGW-w64) once per machine and prints its prefix.
# The prefix lives outside the clone, keyed by the version and the options, so clones share it.
# Sources: Debian's qt6-base and sqlite3 source packages and Qt Serial Port from third_party/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
third_party=$(cd "$here/../.." && pwd)/third_party

# Only what velmaro.exe and velmaro-cli.exe use: Core, Gui, Widgets, Network
# (the manual's download, over Schannel), PrintSupport, Sql with only its
# SQLite driver (the history's index), the windows platform and the
# windowsvista style. Code is optimised for size, and every function gets its
# own section so that the linker drops what the programs never call (this also
# reaches the programs: Core passes the flags on).
# tabletevent: Debian's source lacks src/3rdparty/wintab. dynamicgl: 6.4.2 fails
# to build with OpenGL off otherwise. freetype: Windows draws with GDI and
# DirectWrite. Direct2D stays: Qt builds its DirectWrite font engine only with
# it; 1.1 serves only the direct2d platform plugin. PNG stays built in: the
# styles' own icons are PNG.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_optimize_size=ON -DFEATURE_gc_binaries=ON
  -DFEATURE_tabletevent=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF
  -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF
  -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF
  -DFEATURE_xml=OFF -DFEATURE_direct2d1_1=OFF -DFEATURE_freetype=OFF
  -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_tuiotouch=OFF -DFEATURE_networklistmanager=OFF
  -DFEATURE_printsupport=ON -DINPUT_openssl=no -DFEATURE_system_zlib=OFF
)
key=$(printf '%s\n' "${qt_options[@]}" "$(cat "$here/mingw-toolchain.cmake")" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/velmaro
prefix=$cache/qt-6.4.2-mingw-$key
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
# One build per key at a time; a second caller waits and takes its result.
mkdir -p "$cache"
exec 9>"$cache/qt-$key.lock"
flock 9
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs the deb-src entries of the suites already in use.
enable_source_lists() {
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    grep -q '^Types:.*deb-src' "$sources" && return 0
    $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
  else
    grep -q '^deb-src ' /etc/apt/sources.list && return 0
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/velmaro-src.list >/dev/null
  fi
  $sudo apt-get update -qq
}

orig=$cache/src/qt6-base_6.4.2+dfsg.orig.tar.xz
mkdir -p "$cache/src"
if [ ! -f "$orig" ]; then
  enable_source_lists >&2
  (cd "$cache/src" && apt-get source --download-only qt6-base=6.4.2+dfsg-10) >&2
fi
sqlite_orig=$(ls "$cache"/src/sqlite3_*.orig.tar.xz 2>/dev/null | head -n 1 || true)
if [ -z "$sqlite_orig" ]; then
  enable_source_lists >&2
  (cd "$cache/src" && apt-get source --download-only sqlite3) >&2
  sqlite_orig=$(ls "$cache"/src/sqlite3_*.orig.tar.xz | head -n 1)
fi

work=$cache/work-$key
rm -rf "$work"
mkdir -p "$work/qtbase" "$work/qtserialport"
tar -xf "$orig" -C "$work/qtbase" --strip-components=1
tar -xf "$third_party/qtserialport-6.4.2.tar.xz" -C "$work/qtserialport" --strip-components=1
# Debian's Qt source leaves out its copy of SQLite; the driver builds it from
# the one-file form that SQLite's own tree makes (with the host's compiler and tclsh).
mkdir -p "$work/sqlite" "$work/qtbase/src/3rdparty/sqlite"
tar -xf "$sqlite_orig" -C "$work/sqlite" --strip-components=1
(cd "$work/sqlite" && ./configure >/dev/null && make sqlite3.c >/dev/null) >&2
cp "$work/sqlite/sqlite3.c" "$work/sqlite/sqlite3.h" "$work/qtbase/src/3rdparty/sqlite/"

# Host tools (moc, rcc, uic) come from Debian's own Qt of the same version.
host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
# The built Qt's qt-cmake loads this toolchain file: keep a copy beside it,
# so that the clone that built it may go.
toolchain=$prefix-toolchain.cmake
cp "$here/mingw-toolchain.cmake" "$toolchain"
cmake -G Ninja -S "$work/qtbase" -B "$work/build-base" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${host[@]}" "${qt_options[@]}" >&2
cmake --build "$work/build-base" --parallel "$(nproc)" >&2
cmake --install "$work/build-base" >&2
"$prefix/bin/qt-cmake" -G Ninja -S "$work/qtserialport" -B "$work/build-serialport" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${host[@]}" >&2
cmake --build "$work/build-serialport" --parallel "$(nproc)" >&2
cmake --install "$work/build-serialport" >&2
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
