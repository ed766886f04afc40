#!/usr/bin/env bash
# The test command: installs what is missing, checks the formatting, builds everything with
# AddressSanitizer + UndefinedBehaviorSanitizer and runs every test with ctest.
# Extra arguments go to ctest (for example: scripts/test.sh -L ecs).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh

build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DZANDREL_SANITIZE=ON -DZANDREL_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The gl tests need a display: a private Xvfb server for the whole run.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build" -j "$(nproc)" --output-on-failure "$@"
