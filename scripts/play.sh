#!/usr/bin/env bash
# The run command: installs what is missing, builds in Release, starts the test peer on loopback as the
# game server and then the client against it; when the client ends, the peer is stopped and the client's
# exit status returned. Usage: scripts/play.sh [--arena] [--bots N] [--port N] [-- client arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/play.sh [--arena] [--bots N] [--port N] [-- client arguments]"
die() {
  echo "Error: $*" >&2
  exit 1
}
number_in() { # value low high
  [[ "$1" =~ ^[0-9]{1,5}$ ]] && ((10#$1 >= $2 && 10#$1 <= $3))
}

start=overworld
bots=""
port=5000
client_args=()
while (($# > 0)); do
  case "$1" in
    --arena) start=arena ;;
    --bots | --port)
      (($# >= 2)) || die "$1 needs a value ($usage)"
      if [[ "$1" == --bots ]]; then
        number_in "$2" 0 255 || die "--bots: '${2:0:40}' is not a whole number from 0 to 255"
        bots=$((10#$2))
      else
        number_in "$2" 1 65535 || die "--port: '${2:0:40}' is not a port from 1 to 65535"
        port=$((10#$2))
      fi
      shift
      ;;
    --)
      shift
      client_args=("$@")
      break
      ;;
    *) die "unknown option '${1:0:40}' ($usage)" ;;
  esac
  shift
done
# An arena is no fight without someone to fight: three bots unless told otherwise.
if [[ -z "$bots" ]]; then
  if [[ "$start" == arena ]]; then bots=3; else bots=0; fi
fi

scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zandrel_client zandrel_test_peer_app
bin="$build/bin"

# One key file beside both programs serves both. Created empty with its final mode first, so the key
# never exists readable by others; it is never printed, never an argument, never in the environment.
key="$bin/netcode_local.key"
if [[ ! -e "$key" ]]; then
  (umask 077 && : >"$key")
  od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$key"
fi

address="127.0.0.1:$port"
peer_log="$build/test_peer.log"
ZANDREL_BIND="$address" "$bin/zandrel_test_peer" --start "$start" --bots "$bots" >"$peer_log" 2>&1 &
peer=$!
stop_peer() {
  if kill -0 "$peer" 2>/dev/null; then
    kill -TERM "$peer" 2>/dev/null || true
    wait "$peer" 2>/dev/null || true
  fi
}
trap stop_peer EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Ready once its UDP port is bound; a peer that ends instead says why in its one error line.
for ((tries = 0; ; tries++)); do
  if ! kill -0 "$peer" 2>/dev/null; then
    wait "$peer" 2>/dev/null || true
    grep -m1 '^Error: ' "$peer_log" >&2 || echo "Error: the test peer ended at start (see $peer_log)" >&2
    exit 1
  fi
  if ss -Hlun "sport = :$port" 2>/dev/null | grep -q .; then break; fi
  ((tries < 100)) || die "the test peer did not listen on $address within 10 s (see $peer_log)"
  sleep 0.1
done

status=0
"$bin/zandrel_client" --server "$address" "${client_args[@]}" || status=$?
exit "$status"
