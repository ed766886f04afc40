# Shared by frame-bench.sh and loopback-run.sh: a private Xvfb, the peer on a free loopback port, the
# client's window found and closed the way a window manager closes it. Every process is started here or by
# the caller and stopped only by the id it was started with.
# shellcheck shell=bash disable=SC2034  # CLIENT_STATUS, XVFB_PID and PEER_PID are read by the caller
source "$(dirname "${BASH_SOURCE[0]}")/peer.sh"

# Stops one process we started: TERM, then KILL after `grace` seconds; returns at once when it is gone.
stop_pid() { # pid [grace]
  local pid=$1 grace=${2:-5} i
  kill -0 "$pid" 2>/dev/null || {
    wait "$pid" 2>/dev/null || true
    return 0
  }
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < grace * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

# A private X server; Xvfb picks a free display itself and tells us which. Sets XVFB_PID and DISPLAY.
start_xvfb() { # log
  local log=$1 fifo i
  fifo=$(mktemp -u /tmp/quillmere-xvfb-XXXXXX)
  mkfifo -m 600 "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$log" 2>&1 &
  XVFB_PID=$!
  local number=""
  read -r -t 20 number <"$fifo" || true
  rm -f "$fifo"
  [[ "$number" =~ ^[0-9]+$ ]] || {
    stop_pid "$XVFB_PID"
    echo "Error: Xvfb did not start (see $log)" >&2
    return 1
  }
  export DISPLAY=":$number"
  for ((i = 0; i < 50; i++)); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Error: Xvfb on $DISPLAY does not answer (see $log)" >&2
  return 1
}

# A UDP port on loopback that nothing listens on now.
free_udp_port() {
  local port tries
  for ((tries = 0; tries < 200; tries++)); do
    port=$((20000 + RANDOM % 20000))
    ss -Hlun "sport = :$port" 2>/dev/null | grep -q . || {
      echo "$port"
      return 0
    }
  done
  return 1
}

# The peer program on 127.0.0.1:port; returns once it listens. Sets PEER_PID.
start_peer() { # bin port start bots log
  local bin=$1 port=$2 start=$3 bots=$4 log=$5
  ZANDREL_BIND="127.0.0.1:$port" "$bin/zandrel_test_peer" --start "$start" --bots "$bots" --seed 7 >"$log" 2>&1 &
  PEER_PID=$!
  wait_for_peer "$PEER_PID" "$port" "$log" 20
}

# The client's window, focused. Prints its id.
focus_client_window() { # seconds
  local id
  id=$(timeout "$1" xdotool search --sync --name '^Quillmere$' 2>/dev/null | head -n1) || true
  [[ -n "$id" ]] || return 1
  xdotool windowfocus --sync "$id" >/dev/null 2>&1 || xdotool windowfocus "$id" >/dev/null 2>&1 || true
  echo "$id"
}

# Asks the window to close and waits for the client; its status in CLIENT_STATUS (124 when it had to be
# stopped).
close_client() { # window pid seconds
  local window=$1 pid=$2 seconds=$3 i
  "$WINDOW_CLOSE" "$window" >/dev/null 2>&1 || true
  for ((i = 0; i < seconds * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    stop_pid "$pid"
    CLIENT_STATUS=124
    return 0
  fi
  CLIENT_STATUS=0
  wait "$pid" || CLIENT_STATUS=$?
}

# Every complete telemetry record of the client's runs in a folder, one JSON value a line; a line still
# being written is passed over.
telemetry_records() { # dir
  cat "$1"/telemetry/client-*.jsonl 2>/dev/null | jq -c -R 'fromjson? // empty'
}

# A value from /proc/<pid>/status in kB (VmRSS, VmHWM).
memory_kb() { # pid field
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null
}

now_ms() { date +%s%3N; }
