#!/usr/bin/env bash
# Runs the transport soaks: scripts/soak.sh [--full] [gtest filter]
# Without --full the short form runs (as ctest -L soak does); --full runs the full message counts and
# durations. Builds the soak tests in Release in build/soak.
set -euo pipefail
cd "$(dirname "$0")/.."
form=short
if [[ "${1:-}" == "--full" ]]; then
  form=full
  shift
fi
filter=${1:-*}
build=build/soak
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=ON >/dev/null
cmake --build "$build" -j 4 --target engine_net_soak_tests
uptime
ZANDREL_SOAK=$form "$build/engine/net/engine_net_soak_tests" --gtest_filter="TransportSoak.$filter"
