#!/usr/bin/env bash
# Sets everything up, builds and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -x build/default/src/gui/pagehaul ]; then
  exec build/default/src/gui/pagehaul "$@"
fi
echo "The desktop program is not built yet: only the engine and its tests exist so far." >&2
exit 1
