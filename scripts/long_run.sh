#!/usr/bin/env bash
# The long run: an unlimited-depth crawl of a generated site (1,000 pages unless
# PAGES says otherwise) through the whole session, with the test process's
# memory, threads and open files sampled page after page. Prints the figures;
# fails when any of them keeps growing with the pages. Not part of CI.
#   scripts/long_run.sh [preset]        (default: default; runs from build/PRESET,
#                                        configured and built first)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
build=build/$preset
# Same cache hits as scripts/build.sh.
export CCACHE_BASEDIR="$PWD"
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build "$build" -j2 --target e2e_tests
PAGEHAUL_LONG_RUN_PAGES=${PAGES:-1000} "$build/tests/e2e_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='LongRun.DISABLED_*'
