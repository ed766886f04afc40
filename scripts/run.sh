#!/usr/bin/env bash
# The run command: installs what is missing, builds in Release and runs the most complete program there is.
# The game client does not exist yet, so this runs tools/data_check, which performs the client's whole
# data-layer start-up (configuration, tuning, design, content and every derived catalog) and prints a summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target data_check
exec "$build/tools/data_check/data_check" "$@"
