#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite. Usage: scripts/test.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The documentation site and the server of the real-site check, and the browser
# that opens a saved copy from disk.
scripts/setup_sites.sh python3-doc nginx-light chromium
preset=${1:-default}
scripts/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
ctest --preset "$preset"
