#!/usr/bin/env bash
# The test command: installs what is missing and checks the formatting, then builds twice (warnings are
# errors, -Wshadow and -Wconversion included), runs the lint (scripts/lint.sh) and tests both builds with
# ctest: Debug with AddressSanitizer + UndefinedBehaviorSanitizer, and Release (the optimiser's warnings
# differ) with the benchmarks, each of which also runs once, briefly, so that a crash in any of them
# fails the command too.
# Extra arguments go to ctest (for example: scripts/test.sh -L ecs) and leave the lint and the benchmarks out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh

jobs=$(nproc)
asan=build/asan
release=build/test-release
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DZANDREL_SANITIZE=ON -DZANDREL_TESTS=ON >/dev/null
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=ON -DZANDREL_BENCH=ON >/dev/null
cmake --build "$asan" -j "$jobs"
cmake --build "$release" -j "$jobs"
# The lint reads the sanitizer build's compile commands and the headers it generated; a subset run skips it.
if (($# == 0)); then
  scripts/lint.sh "$asan"
fi

# The gl tests need a display: one private Xvfb server for each test run.
display=(xvfb-run -a -s "-screen 0 1280x1024x24")
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  "${display[@]}" ctest --test-dir "$asan" -j "$jobs" --output-on-failure "$@"
)
"${display[@]}" ctest --test-dir "$release" -j "$jobs" --output-on-failure "$@"
if (($# == 0)); then
  scripts/run-benches.sh "$release" -- --benchmark_min_time=0.001
fi
