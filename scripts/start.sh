#!/usr/bin/env bash
# Installs what is missing, builds the programs, starts the module emulator on
# the port named in setup.txt and then the tool itself, from build/bin, with the
# file given or the sample przyklad.ust.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The programs of "Try it" only: the suites build with scripts/test.sh.
BUILD_TARGETS="velmaro velmaro-cli velmaro-emu" scripts/build.sh build
cd build/bin
echo "Programs: $PWD (velmaro, velmaro-cli, velmaro-emu)"
port=$(head -n 1 setup.txt 2>/dev/null | tr -dc '0-9')
port=${port:-1}
./velmaro-emu --port "$port" --password 1234 &
emulator=$!
trap 'kill $emulator 2>/dev/null || true' EXIT
echo "Module emulator on port $port (access password: 1234); it ends with the window"
# Without a file of its own, the window opens the sample of "Try it".
[ $# -gt 0 ] || set -- przyklad.ust
./velmaro "$@"
