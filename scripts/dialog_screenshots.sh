#!/usr/bin/env bash
# Pictures of the settings, filter and address-list dialogs, drawn under Xvfb
# with the real fonts. Usage: scripts/dialog_screenshots.sh [folder]  (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
cmake --build build/default -j2 --target gui_tests
PAGEHAUL_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/default/tests/gui_tests --gtest_filter='DialogScreenshots.*'
ls -1 "$out"/*.png
