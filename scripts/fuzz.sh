#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs one.
#   scripts/fuzz.sh TARGET SECONDS [extra libFuzzer flags]
#   scripts/fuzz.sh --list             the targets
#   scripts/fuzz.sh --replay           every seed and kept crasher once, each target
# New inputs go to build-fuzz/corpus/TARGET (the seeds in fuzz/corpus/TARGET are
# read, never written); crashers to build-fuzz/artifacts/TARGET. Keep a crasher
# that found a fault under fuzz/regressions/TARGET/ so that --replay runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}

targets() { for f in fuzz/targets/*.cpp; do basename "$f" .cpp; done; }

build_targets() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_COMPILER_LAUNCHER= >/dev/null
  fi
  cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "$@"
}

case "${1:-}" in
  --list) targets; exit 0 ;;
  --replay)
    names=$(targets)
    build_targets $(for t in $names; do echo "fuzz_$t"; done)
    for t in $names; do
      inputs=()
      for d in fuzz/corpus/$t fuzz/regressions/$t; do
        [ -d "$d" ] && inputs+=("$d"/*)
      done
      [ ${#inputs[@]} -eq 0 ] && continue
      echo "== $t: ${#inputs[@]} inputs"
      "$build/fuzz_$t" -runs=0 "${inputs[@]}" >/dev/null 2>"$build/replay_$t.log" ||
        { cat "$build/replay_$t.log"; exit 1; }
    done
    echo "every input replayed cleanly"
    exit 0 ;;
  ""|-h|--help)
    echo "usage: $0 TARGET SECONDS [libFuzzer flags] | --list | --replay"; exit 2 ;;
esac

target=$1
seconds=${2:-600}
shift 2 || shift $#
[ -f "fuzz/targets/$target.cpp" ] || { echo "no such target: $target (see --list)"; exit 2; }
build_targets "fuzz_$target"

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
seeds=()
[ -d "fuzz/corpus/$target" ] && seeds+=("fuzz/corpus/$target")
dict=()
[ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
[ -f "fuzz/dict/$target.dict" ] || { [ -f fuzz/dict/html.dict ] && dict=(-dict=fuzz/dict/html.dict); }

# Scratch files of the targets go to a folder of this run, removed afterwards.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
TMPDIR=$scratch "$build/fuzz_$target" "$corpus" "${seeds[@]}" "${dict[@]}" \
  -max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  -rss_limit_mb=2048 -timeout=10 "$@"
