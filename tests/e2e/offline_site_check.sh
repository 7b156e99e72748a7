#!/usr/bin/env bash
# A real site saved one link level deep must work offline: the Python
# documentation (python3-doc) served by nginx on 127.0.0.1, its "bugs" page saved
# at depth 1 by pagehaul-cli in both layouts (and once more, as an update that must
# transfer no body), then every reference in the saved pages and
# stylesheets resolved on disk (scripts/offline_check.py), and every page within
# one link saved. About 20-40 s.
# Usage: tests/e2e/offline_site_check.sh [pagehaul-cli]
# Exit status: 0 passed, 1 failed, 2 no pagehaul-cli, 77 skipped (python3-doc or nginx-light not
# installed: scripts/setup_sites.sh installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cli=${1:-$repo/build/default/src/cli/pagehaul-cli}
exec python3 "$repo/scripts/offline_check.py" --cli "$cli" --sites python:/bugs.html --depth 1 \
  --layouts kinds,site --update-run --require-pages --timeout 120 --list 12 --missing-exit 77
