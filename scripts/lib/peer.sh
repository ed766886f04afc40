# The test peer as the run scripts start it, and how they know it is ready: its own process holds the
# UDP port. Another program on that port is no peer of ours, whatever it answers.
# shellcheck shell=bash

# Whether the process `pid` holds a UDP socket on port `port` on this machine.
peer_owns_port() { # pid port
  ss -Hlunp "sport = :$2" 2>/dev/null | grep -q "pid=$1,"
}

# Waits until the peer `pid` listens on `port`. When it ends first, prints its own "Error: " line (or
# says where its log is) on stderr and returns 1; likewise when it does not listen within `seconds`.
wait_for_peer() { # pid port log seconds
  local pid=$1 port=$2 log=$3 seconds=$4 tries
  for ((tries = 0; tries < seconds * 10; tries++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null || true
      grep -m1 '^Error: ' "$log" >&2 || echo "Error: the test peer ended at start (see $log)" >&2
      return 1
    fi
    peer_owns_port "$pid" "$port" && return 0
    sleep 0.1
  done
  echo "Error: the test peer did not listen on port $port within $seconds s (see $log)" >&2
  return 1
}
