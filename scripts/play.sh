#!/usr/bin/env bash
# The run command: installs what is missing, builds in Release, starts the test peer on loopback as the
# game server and then the client against it; when the client ends, the peer is stopped and the client's
# exit status returned. Usage: scripts/play.sh [--arena] [--bots N] [--port N] [--build DIR] [-- client arguments]
#   --build uses the programs already built in DIR/bin and installs and builds nothing (tests).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/shown.sh
source scripts/lib/peer.sh

usage="usage: scripts/play.sh [--arena] [--bots N] [--port N] [--build DIR] [-- client arguments]"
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
build=""
client_args=()
while (($# > 0)); do
  case "$1" in
    --arena) start=arena ;;
    --bots | --port | --build)
      (($# >= 2)) || die "$1 needs a value ($usage)"
      case "$1" in
        --bots)
          number_in "$2" 0 255 || die "--bots: '$(shown "$2")' is not a whole number from 0 to 255"
          bots=$((10#$2))
          ;;
        --port)
          number_in "$2" 1 65535 || die "--port: '$(shown "$2")' is not a port from 1 to 65535"
          port=$((10#$2))
          ;;
        --build)
          [[ -d "$2" ]] || die "--build: '$(shown "$2")' is not a folder"
          build=$2
          ;;
      esac
      shift
      ;;
    --)
      shift
      client_args=("$@")
      break
      ;;
    *) die "unknown option '$(shown "$1")' ($usage)" ;;
  esac
  shift
done
# An arena is no fight without someone to fight: three bots unless told otherwise.
if [[ -z "$bots" ]]; then
  if [[ "$start" == arena ]]; then bots=3; else bots=0; fi
fi

if [[ -z "$build" ]]; then
  scripts/install-deps.sh
  build=build/release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zandrel_client zandrel_test_peer_app
fi
bin="$build/bin"

# One key file beside both programs serves both.
scripts/local-key.sh "$bin"

address="127.0.0.1:$port"
# The peer writes a log of its own until it listens; only then does it become the run's log, so a run
# that cannot start its peer (the port taken, even by another run) leaves the last run's log alone.
peer_log="$build/test_peer.log"
starting_log=$(mktemp "$build/test_peer.starting.XXXXXX")
ZANDREL_BIND="$address" "$bin/zandrel_test_peer" --start "$start" --bots "$bots" >"$starting_log" 2>&1 &
peer=$!
stop_peer() {
  if kill -0 "$peer" 2>/dev/null; then
    kill -TERM "$peer" 2>/dev/null || true
    wait "$peer" 2>/dev/null || true
  fi
  [[ -z "$starting_log" ]] || rm -f "$starting_log"
}
trap stop_peer EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! wait_for_peer "$peer" "$port" "$starting_log" 10; then
  # The peer's own error line says it all; its log is kept only when it gave none (the line names it).
  grep -q '^Error: ' "$starting_log" && rm -f "$starting_log"
  starting_log=""
  exit 1
fi
mv -f "$starting_log" "$peer_log"
starting_log=""

status=0
"$bin/zandrel_client" --server "$address" "${client_args[@]}" || status=$?
exit "$status"
