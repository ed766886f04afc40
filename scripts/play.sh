#!/usr/bin/env bash
# The run command: installs what is missing, builds the client in Release and starts it with the given
# arguments. For the default loopback server it first makes the local-play key beside the program when
# there is none (64 random hex digits, readable by the owner only, never printed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zandrel_client
program="$build/apps/client/zandrel_client"
key="$(dirname "$program")/netcode_local.key"
if [[ ! -e "$key" ]]; then
  # Created empty with its final mode first, so the key never exists readable by others.
  (umask 077 && : >"$key")
  od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$key"
fi
exec "$program" "$@"
