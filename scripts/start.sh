#!/usr/bin/env bash
# Installs what is missing, builds, starts the module emulator on the port
# named in setup.txt and then the tool itself, from build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only the two programs it starts: the suites build with scripts/test.sh.
BUILD_TARGETS="velmaro velmaro-emu" scripts/build.sh build
cd build/bin
port=$(head -n 1 setup.txt 2>/dev/null | tr -dc '0-9')
port=${port:-1}
./velmaro-emu --port "$port" --password 1234 &
emulator=$!
trap 'kill $emulator 2>/dev/null || true' EXIT
echo "Module emulator on port $port (access password: 1234)"
./velmaro "$@"
