#!/usr/bin/env bash
# Soak: programming and reading cycles against velmaro-emu, all in one
# process (bench/soak/soak_driver.cpp), with the process's resident memory
# after the warm-up and at the end; then a short run under AddressSanitizer
# whose leak check fails the run on any leak. Not part of the test suites.
#   bench/soak.sh [cycles] [ports] [leak-check cycles]     (200, 5, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-200}
ports=${2:-5}
leak_cycles=${3:-5}

work=$(mktemp -d)
emulators=()
cleanup() {
  for pid in "${emulators[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build() {  # build folder, extra CMake options
  bench/build.sh soak "$@" >/dev/null
}

# Starts one emulator per port in a fresh ports folder and waits for each.
start_emulators() {  # build folder
  export VELMARO_PORTS_DIR=$work/ports-$RANDOM
  mkdir -p "$VELMARO_PORTS_DIR"
  for port in $(seq 1 "$ports"); do
    "$1/bin/velmaro-emu" --port "$port" > "$VELMARO_PORTS_DIR/emu$port.out" 2>&1 &
    emulators+=($!)
  done
  for port in $(seq 1 "$ports"); do
    local tries=200
    until grep -q ready "$VELMARO_PORTS_DIR/emu$port.out"; do
      ((--tries > 0)) || { echo "soak: velmaro-emu on port $port did not start" >&2; exit 1; }
      sleep 0.05
    done
  done
}

stop_emulators() {
  for pid in "${emulators[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  emulators=()
}

drive() {  # build folder, cycles
  start_emulators "$1"
  "$1/bin/soak_driver" --ports "$(seq -s, 1 "$ports")" --cycles "$2"
  stop_emulators
}

echo "== soak: $cycles cycles on $ports ports"
build build-soak
drive build-soak "$cycles"

echo "== leak check under AddressSanitizer: $leak_cycles cycles"
build build-soak-asan -DVELMARO_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
drive build-soak-asan "$leak_cycles"
echo "no leaks"
