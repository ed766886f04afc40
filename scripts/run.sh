#!/usr/bin/env bash
# The run command: installs what is missing, builds the client in Release and starts it.
# Arguments go to the program (for example: scripts/run.sh --server 127.0.0.1:5000).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zandrel_client
exec "$build/apps/client/zandrel_client" "$@"
