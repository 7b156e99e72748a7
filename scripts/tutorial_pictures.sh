#!/usr/bin/env bash
# Makes the tutorial's pictures from screenshots of the real windows
# (scripts/screenshot.sh) and writes them beside the tutorial in src/gui/help/tutorial.
# Usage: scripts/tutorial_pictures.sh [screenshot folder]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
shots=${1:-build/screenshots}
dest=src/gui/help/tutorial
[ -f "$shots/main_download_done.png" ] || scripts/screenshot.sh "$shots"
# The main window with its frame, from the whole screen.
# (The screenshot session puts it at 206,93 inside a 1280x800 screen.)
convert "$shots/main_download_done.png" -crop 872x676+204+72 +repage -strip "$dest/main_window.png"
convert "$shots/list_dialog_batch.png" -strip "$dest/list_dialog.png"
convert "$shots/settings_dialog.png" -strip "$dest/settings_dialog.png"
# The floating window (the screenshot session leaves it in the top left corner), enlarged.
convert "$shots/main_idle.png" -crop 112x32+0+0 +repage -scale 300% -strip "$dest/floating_window.png"
ls -l "$dest"
