#!/usr/bin/env bash
# Builds the benchmarks' programs without running anything, so that one that
# no longer builds is found (CI runs it):
#   bench/build.sh                        build/bench (minimal_window, stall_probe) and build-soak
#   bench/build.sh window                 build/bench only
#   bench/build.sh soak FOLDER [OPTIONS]  the soak driver, the history window and velmaro-emu in FOLDER, with CMake OPTIONS
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

window() {
  cmake -S bench -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" >/dev/null
  cmake --build build/bench
}

# The soak driver comes with the tool's own core and emulator (and, with
# -DVELMARO_SANITIZE=ON, the sanitizers).
soak() {  # build folder, extra CMake options
  cmake -S bench/soak -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DVELMARO_WERROR="${VELMARO_WERROR:-OFF}" "${@:2}" >/dev/null
  cmake --build "$1" --target soak_driver velmaro-emu history_window
}

case "${1:-}" in
  window) window ;;
  soak) soak "${@:2}" ;;
  "") window; soak build-soak ;;
  *) echo "usage: bench/build.sh [window | soak FOLDER [OPTIONS]]" >&2; exit 2 ;;
esac
