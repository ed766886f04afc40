#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: scripts/bench.sh [name ...] (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_BENCH=ON -DZANDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
names=("$@")
if ((${#names[@]} == 0)); then
  for exe in "$build"/bench/bench_*; do names+=("$(basename "$exe" | sed 's/^bench_//')"); done
fi
for n in "${names[@]}"; do
  echo "== bench_$n"
  "$build/bench/bench_$n"
done
