#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: scripts/bench.sh [name ...] [-- benchmark arguments]
# (default: all). Every program runs to its end; the failures are listed at the end and make it exit 1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_BENCH=ON -DZANDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec scripts/run-benches.sh "$build" "$@"
