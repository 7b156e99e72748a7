#!/usr/bin/env bash
# The long run: an unlimited-depth crawl of a generated site (1,000 pages unless
# PAGES says otherwise) through the whole session, with the test process's
# memory, threads and open files sampled page after page. Prints the figures;
# fails when any of them keeps growing with the pages. Not part of CI.
#   scripts/long_run.sh [build-dir]        (default build/core, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/core}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAGEHAUL_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$build" -j2 --target e2e_tests
PAGEHAUL_LONG_RUN_PAGES=${PAGES:-1000} "$build/tests/e2e_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='LongRun.DISABLED_*'
