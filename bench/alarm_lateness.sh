#!/usr/bin/env bash
# How late the alarm that times the pauses between characters rings, a
# moment 10 ms ahead set again and again (the suite checks only that it is
# never early and rings at all):
#   bench/alarm_lateness.sh [RINGS]
set -euo pipefail
cd "$(dirname "$0")/.."
bench/build.sh soak build-soak >/dev/null
cmake --build build-soak --target alarm_lateness >/dev/null
build-soak/bin/alarm_lateness --rings "${1:-500}"
