#!/usr/bin/env bash
# scripts/play.sh when it cannot play: a port held by another program or by another run, a peer or a
# client that refuses its input, and values that would break the error line. Each row checks the status,
# the one error line and whether a client was started. Usage: play_test.sh <client> <peer>
set -uo pipefail
client_binary=$(realpath "$1")
peer_binary=$(realpath "$2")
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
source "$root/scripts/lib/x-session.sh"

work=$(mktemp -d /tmp/quillmere-play-test-XXXXXX)
declare -A started=()
cleanup() {
  local pid
  for pid in "${!started[@]}"; do stop_pid "$pid" 2; done
  rm -rf "$work"
}
trap cleanup EXIT

# play.sh's folder of programs: the real peer, and a client stand-in that notes each start in
# client-starts and then runs the real client, or, while the file `hold` is named, waits for that file.
build="$work/build"
mkdir -p "$build/bin"
ln -s "$peer_binary" "$build/bin/zandrel_test_peer"
cat >"$build/bin/zandrel_client" <<EOF
#!/usr/bin/env bash
echo "\$*" >>"$work/client-starts"
if [[ -n "\${PLAY_TEST_HOLD:-}" ]]; then
  while [[ ! -e "\$PLAY_TEST_HOLD" ]]; do sleep 0.1; done
  exit 0
fi
exec "$client_binary" "\$@"
EOF
chmod +x "$build/bin/zandrel_client"
export ZANDREL_NETCODE_KEY
ZANDREL_NETCODE_KEY=$(printf 'c%.0s' {1..64})

failures=0
check() { # what condition...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
client_starts() { [[ -f "$work/client-starts" ]] && wc -l <"$work/client-starts" || echo 0; }

# Runs play.sh; sets STATUS, ERR (its error stream) and STARTS (clients started by this run).
play() { # play.sh arguments...
  local before
  before=$(client_starts)
  STATUS=0
  "$root/scripts/play.sh" --build "$build" "$@" </dev/null >"$work/out" 2>"$work/err" || STATUS=$?
  ERR=$(cat "$work/err")
  STARTS=$(($(client_starts) - before))
}
one_line() { [[ $(wc -l <"$work/err") -eq 1 && "$ERR" == "Error: "* ]]; }
starts_with() { [[ "$1" == "$2"* ]]; }
no_starting_log() { [[ -z "$(find "$build" -maxdepth 1 -name 'test_peer.starting.*')" ]]; }
refused() { # row wanted-start-of-line
  check "$1: status 1 (was $STATUS)" test "$STATUS" -eq 1
  check "$1: one error line (was: $ERR)" one_line
  check "$1: the line (was: $ERR)" starts_with "$ERR" "$2"
  check "$1: no client started ($STARTS)" test "$STARTS" -eq 0
  check "$1: no log of the failed start is left" no_starting_log
}

port=$(free_udp_port)

# A foreign program on the port: here a peer that play.sh did not start.
ZANDREL_BIND="127.0.0.1:$port" "$peer_binary" >"$work/foreign.log" 2>&1 &
foreign=$!
started[$foreign]=1
wait_for_peer "$foreign" "$port" "$work/foreign.log" 20 || exit 1
play --port "$port"
refused "busy port" "Error: ZANDREL_BIND: cannot listen on 127.0.0.1:$port: "
stop_pid "$foreign"
unset "started[$foreign]"

# Two runs on one port: the first plays (its client waits), the second is refused and leaves the first
# run's log as it was.
PLAY_TEST_HOLD="$work/release-first" "$root/scripts/play.sh" --build "$build" --port "$port" \
  >"$work/first.out" 2>"$work/first.err" &
first=$!
started[$first]=1
for ((i = 0; i < 200 && $(client_starts) == 0; i++)); do sleep 0.1; done
check "first run: its client started" test "$(client_starts)" -eq 1
# The peer holds its port before it says it listens; the log is compared once it has said so.
for ((i = 0; i < 200; i++)); do
  grep -q "listening on" "$build/test_peer.log" 2>/dev/null && break
  sleep 0.1
done
log_before=$(cat "$build/test_peer.log" 2>/dev/null)
play --port "$port"
refused "second run on the port" "Error: ZANDREL_BIND: cannot listen on 127.0.0.1:$port: "
check "second run: the first run's log is untouched" test "$(cat "$build/test_peer.log" 2>/dev/null)" == "$log_before"
check "second run: the first run's peer still listens" peer_owns_port "$(pgrep -P "$first" -x zandrel_test_pe)" "$port"
touch "$work/release-first"
first_status=0
wait "$first" || first_status=$?
unset "started[$first]"
check "first run: status 0 (was $first_status)" test "$first_status" -eq 0
check "first run: its peer is stopped" test -z "$(ss -Hlun "sport = :$port")"

# The peer refuses its input: its own line, nothing else.
ZANDREL_MAX_CLIENTS=x play --port "$port"
refused "peer error" "Error: ZANDREL_MAX_CLIENTS: 'x' ist keine ganze Zahl"

# The client refuses its input: its own line and status, and the peer is stopped again.
play --port "$port" -- 0
check "client error: status 1 (was $STATUS)" test "$STATUS" -eq 1
check "client error: one line (was: $ERR)" one_line
check "client error: the client's line (was: $ERR)" starts_with "$ERR" 'Error: InvalidInput("client id must be greater than zero")'
check "client error: one client started ($STARTS)" test "$STARTS" -eq 1
check "client error: the peer is stopped" test -z "$(ss -Hlun "sport = :$port")"

# play.sh's own refusals keep the line whole and short.
long=$(printf 'x%.0s' {1..100000})
while IFS='|' read -r row value wanted; do
  play --port "$(printf '%b' "$value")"
  refused "$row" "$wanted"
done <<'EOF'
escape and newline in --port|\e[31m1\n2|Error: --port: '\u{1b}[31m1\n2' is not a port from 1 to 65535
byte that is no UTF-8|5\xff|Error: --port: '5\xff' is not a port from 1 to 65535
EOF
play --port "$long"
refused "100 KB value" "Error: --port: '$(printf 'x%.0s' {1..200})… (100000 bytes)' is not a port from 1 to 65535"
play "--bo$long"
check "100 KB option: at most 200 characters of it (line of ${#ERR})" test "${#ERR}" -lt 400

((failures == 0)) || exit 1
echo "play.sh: every row passed"
