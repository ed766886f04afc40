#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang 14 and runs one: scripts/fuzz.sh <name> [seconds] [libFuzzer args...]
# New inputs land in build/fuzz-corpus/<name>; the seed corpus fuzz/corpus/<name> is read, not written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --fuzz
name=${1:?harness name}
seconds=${2:-600}
shift $(($# >= 2 ? 2 : 1))
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZANDREL_FUZZ=ON -DZANDREL_SANITIZE=ON -DZANDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fuzz_$name"
mkdir -p "build/fuzz-corpus/$name" "fuzz/corpus/$name"
"$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 "$@" \
  "build/fuzz-corpus/$name" "fuzz/corpus/$name"
