#!/usr/bin/env bash
# Installs what is missing, builds and runs every test suite.
#   scripts/test.sh               build/ and all suites
#   scripts/test.sh --sanitizers  the same under AddressSanitizer and UBSan, in build-asan/
# Further arguments go to ctest (e.g. -R '^config/tst_settings_file$').
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

if [ "${1:-}" = "--sanitizers" ]; then
  shift
  export ASAN_OPTIONS=detect_leaks=0
  BUILD_TYPE=Debug scripts/build.sh build-asan -DVELMARO_SANITIZE=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  dir=build-asan
else
  scripts/build.sh build
  dir=build
fi
# The suites keep to their own folders: the history of build/bin's programs
# (the README's "Try it") is left as it was found.
history_state() { [ ! -d "$dir/bin/historia" ] || find "$dir/bin/historia" -printf '%P %s %T@\n' | sort; }
history_before=$(history_state)
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" "$@"
if [ "$(history_state)" != "$history_before" ]; then
  echo "The suites changed $dir/bin/historia:"
  diff <(echo "$history_before") <(history_state) || true
  exit 1
fi
