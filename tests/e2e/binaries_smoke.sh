#!/usr/bin/env bash
# Smoke test of the two programs over loopback UDP on a private Xvfb (so no parallel window test can take
# the focus): the peer listens, the client picks the first character and joins, and ends with status 0
# when its window is closed. Only time-outs bound it.
# Usage: binaries_smoke.sh <zandrel_client> <zandrel_test_peer> <zandrel_close_window>
set -euo pipefail
if [[ -z "${ZANDREL_SMOKE_INNER:-}" ]]; then
  ZANDREL_SMOKE_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
client_bin=$1 peer_bin=$2 close_bin=$3
work=$(mktemp -d)
peer="" client=""
cleanup() {
  [[ -n "$client" ]] && kill -KILL "$client" 2>/dev/null || true
  [[ -n "$peer" ]] && kill -TERM "$peer" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
die() {
  echo "FAILED: $*" >&2
  for f in "$work"/*.err; do echo "--- $f" >&2 && cat "$f" >&2; done
  exit 1
}

# A test key, the same for both; a real deployment's key never travels this way.
key=$(printf 'e%.0s' {1..64})
port=""
for candidate in $(shuf -i 20000-29999 -n 50); do
  if ! ss -Hlun "sport = :$candidate" | grep -q .; then port=$candidate && break; fi
done
[[ -n "$port" ]] || die "no free UDP port"

ZANDREL_BIND="127.0.0.1:$port" ZANDREL_NETCODE_KEY="$key" "$peer_bin" --bots 1 >"$work/peer.out" 2>"$work/peer.err" &
peer=$!
for ((i = 0; i < 300; i++)); do
  ss -Hlun "sport = :$port" | grep -q . && break
  kill -0 "$peer" 2>/dev/null || die "the peer ended at start"
  sleep 0.1
done
ss -Hlun "sport = :$port" | grep -q . || die "the peer did not listen"

# As in the window tests, the drivers' allocations that outlive an unloaded library cannot be named for
# the sanitizer's suppressions, so a sanitizer build's client runs without the leak check here.
NO_COLOR=1 ZANDREL_NETCODE_KEY="$key" ZANDREL_LOG_DIR="$work/logs" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
  "$client_bin" --server "127.0.0.1:$port" >"$work/client.out" 2>"$work/client.err" &
client=$!
window=$(timeout 120 xdotool search --sync --pid "$client" --name Quillmere | head -1) || true
[[ -n "$window" ]] || die "no client window"
xdotool windowfocus "$window"
sleep 1
xdotool key --delay 100 1 Return
for ((i = 0; i < 600; i++)); do
  grep -q "Client erfolgreich eingeloggt" "$work/client.err" && break
  kill -0 "$client" 2>/dev/null || die "the client ended early"
  sleep 0.1
done
grep -q "Client erfolgreich eingeloggt" "$work/client.err" || die "the client did not join"

"$close_bin" "$window"
status=0
timeout 60 tail --pid "$client" -f /dev/null || die "the client did not end after its window was closed"
wait "$client" || status=$?
client=""
((status == 0)) || die "the client ended with status $status"
kill -TERM "$peer"
wait "$peer" || die "the peer ended with status $?"
peer=""
echo "joined over 127.0.0.1:$port and ended cleanly"
