#!/usr/bin/env bash
# Takes docs/screenshots/series.png: the window's series test run on an Xvfb
# screen (a real X server, not the offscreen platform), the series window
# grabbed once its two modules have ended.
#   scripts/series_screenshot.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do [[ -s $scratch/display ]] && break; sleep 0.1; done
DISPLAY=:$(cat "$scratch/display") QT_QPA_PLATFORM=xcb VELMARO_SYSTEM_PORTS=0 \
  XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch \
  VELMARO_SCREENSHOT_DIR=$PWD/docs/screenshots "$build/tests/bin/tst_window_series"
echo "screenshot: docs/screenshots/series.png"
