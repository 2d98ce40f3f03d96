#!/usr/bin/env bash
# Draws the main window on the offscreen platform and keeps the picture as
# docs/main-window.png (the README shows it). Usage: tools/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DORVINE_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target ui_screenshot_test
mkdir -p docs
QT_QPA_PLATFORM=offscreen ORVINE_SCREENSHOT_OUT="$PWD/docs/main-window.png" \
  "$build/tests/ui_screenshot_test" >/dev/null
echo "docs/main-window.png"
