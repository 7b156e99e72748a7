#!/usr/bin/env bash
# Formats the tree's C++ files with clang-format-14 and .clang-format.
#   scripts/format.sh           rewrite the files in place
#   scripts/format.sh --check   change nothing; list the files that differ and exit 1
# Only clang-format-14 (Debian 12's; scripts/setup.sh installs it): another version
# lays out some lines differently, and the check would fail on a tree this one left.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(command -v clang-format-14 || true)
if [ -z "$tool" ]; then
  echo "format: clang-format-14 is missing; scripts/setup.sh installs it" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc')
if [ "${1:-}" != "--check" ]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
if ! out=$("$tool" --dry-run --Werror "${files[@]}" 2>&1); then
  grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning)' <<<"$out" | cut -d: -f1 | sort -u || true
  echo "format: these files differ from .clang-format; scripts/format.sh rewrites them" >&2
  exit 1
fi
