#!/usr/bin/env bash
# The longest stall of the thread that closes ten serial ports, port after
# port, as the end of a port search does (pseudo-terminals; no goal of its
# own beyond "far below a frame", 16 ms):
#   bench/port_close_stall.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bench/build.sh soak build-soak >/dev/null
cmake --build build-soak --target port_close_stall >/dev/null
build-soak/bin/port_close_stall --rounds "${1:-50}"
