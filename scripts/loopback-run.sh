#!/usr/bin/env bash
# A real play session on this machine: the sanitizer build of the client under its own Xvfb, with the
# "average" network conditions, against the peer with 15 bots on loopback; every 30 s a cycle of pick,
# confirm, walk, attack and R, with the client stopped for 250 ms (SIGSTOP, SIGCONT) three times, as a busy
# machine stalls it. Passes when every confirm logs in, nothing else is reported, after each R
# the "frames" records' entities are back at the selection screen's count before the first game and its
# meshes and materials at that count plus the room caches (see below), the sanitizers stay silent and the
# client ends with status 0.
# Usage: scripts/loopback-run.sh --minutes N [--address 127.0.0.1:PORT] [--build DIR] [--out DIR]
#   --build uses the binaries already built there (ctest); without it build/asan is configured and built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/x-session.sh
source scripts/lib/shown.sh

usage="usage: scripts/loopback-run.sh --minutes N [--address 127.0.0.1:PORT] [--build DIR] [--out DIR]"
die() {
  echo "Error: $*" >&2
  exit 1
}
minutes=""
address=""
build=""
out=""
while (($# > 0)); do
  case "$1" in
    --minutes | --address | --build | --out)
      (($# >= 2)) || die "$1 needs a value ($usage)"
      case "$1" in
        --minutes)
          [[ "$2" =~ ^[0-9]{1,3}$ ]] && ((10#$2 >= 1)) || die "--minutes: '$(shown "$2")' is not a whole number from 1 to 999"
          minutes=$((10#$2))
          ;;
        --address) address=$2 ;;
        --build) build=$2 ;;
        --out) out=$2 ;;
      esac
      shift
      ;;
    *) die "unknown option '$(shown "$1")' ($usage)" ;;
  esac
  shift
done
[[ -n "$minutes" ]] || die "--minutes is required ($usage)"

# Only this machine: an IPv4 loopback address or [::1], with a port.
if [[ -n "$address" ]]; then
  if [[ "$address" =~ ^127\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3}):([0-9]{1,5})$ ]]; then
    for octet in "${BASH_REMATCH[@]:1:3}"; do ((10#$octet <= 255)) || die "--address: '$(shown "$address")' is no IPv4 address"; done
    port=$((10#${BASH_REMATCH[4]}))
  elif [[ "$address" =~ ^\[::1\]:([0-9]{1,5})$ ]]; then
    port=$((10#${BASH_REMATCH[1]}))
  else
    die "--address: '$(shown "$address")' is not a loopback address (127.x.y.z:PORT or [::1]:PORT)"
  fi
  ((port >= 1 && port <= 65535)) || die "--address: port $port is not from 1 to 65535"
else
  port=$(free_udp_port) || die "no free UDP port on loopback"
  address="127.0.0.1:$port"
fi

if [[ -z "$build" ]]; then
  scripts/install-deps.sh
  build=build/asan
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DZANDREL_SANITIZE=ON -DZANDREL_TESTS=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zandrel_client zandrel_test_peer_app zandrel_close_window
fi
bin="$build/bin"
WINDOW_CLOSE="$build/tests/support/x11_close/zandrel_close_window"
for program in "$bin/zandrel_client" "$bin/zandrel_test_peer" "$WINDOW_CLOSE"; do
  [[ -x "$program" ]] || die "$program is missing; build it first"
done
# The script's own limit once the programs are built, whatever hangs: the cycles' minutes and 110 s for
# the rest. Start-up (Xvfb, the peer, the client's window under the sanitizers, the selection screen's
# first counts) may take up to 95 s; each cycle needs its 30 s and leaves 15 s for the close and checks.
limit=$((minutes * 60 + 110))
deadline=$(($(date +%s) + limit))
own_pid=$$
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep "$limit" &
  nap=$!
  wait "$nap"
  echo "Error: the run passed its limit of $limit s" >&2
  kill -TERM "$own_pid" 2>/dev/null
) &
watchdog=$!

scripts/local-key.sh "$bin"
out=${out:-$build/loopback}
rm -rf "$out"
mkdir -p "$out"

# The processes this script started and has not yet reaped; only these are stopped on the way out.
declare -A started=([$watchdog]=1)
cleanup() {
  local pid
  # A client stopped by a stall would not end on TERM.
  if [[ -n "${client:-}" ]]; then kill -CONT "$client" 2>/dev/null || true; fi
  for pid in "${!started[@]}"; do stop_pid "$pid" 2; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

problems=()
problem() { problems+=("$*"); }

start_xvfb "$out/xvfb.log"
started[$XVFB_PID]=1

# Each program's sanitizer reports go to files of its own; none may appear.
sanitize_into() { # prefix
  export ASAN_OPTIONS="detect_leaks=1:log_path=$out/asan-$1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$out/ubsan-$1"
  export LSAN_OPTIONS="suppressions=$root/cmake/lsan.supp:print_suppressions=0"
}
sanitize_into peer
start_peer "$bin" "$port" overworld 15 "$out/peer.log"
started[$PEER_PID]=1
sanitize_into client
# Libraries that SDL and Mesa load and unload on their own stay mapped to the end when preloaded, so the
# leak check can name them and the suppressions match; the sanitizer's runtime has to come first.
preload="$(g++ -print-file-name=libasan.so)"
for library in libdbus-1.so.3 libGLX_mesa.so.0 libEGL_mesa.so.0 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do
  preload+=" $library"
done
LD_PRELOAD="$preload" NO_COLOR=1 ZANDREL_LOG="error,game_console=debug,net=info" ZANDREL_NETWORK_SIMULATION=average \
  ZANDREL_LOG_DIR="$out" ZANDREL_RUN_LABEL=loopback \
  "$bin/zandrel_client" --server "$address" >"$out/client.log" 2>&1 &
client=$!
started[$client]=1
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

window=$(focus_client_window 60) || die "no client window within 60 s (see $out/client.log)"

# The newest "frames" record written after a time, on the selection screen (no subworld); empty if none.
selection_counts_after() { # t_ms
  telemetry_records "$out" | jq -s -c --argjson t "$1" \
    '[.[] | select(.kind == "frames" and .subworld == null and .t_ms > $t)] | last
     | if . == null then empty else {entities, meshes, materials} end'
}
logins() { grep -c "Client erfolgreich eingeloggt" "$out/client.log" || true; }
# The client stopped for 250 ms and continued, as a loaded machine or a debugger stalls it.
stalls=0
stall_client() {
  kill -STOP "$client" 2>/dev/null || return 0
  sleep 0.25
  kill -CONT "$client" 2>/dev/null || true
  stalls=$((stalls + 1))
}
sleep_until() { # unix seconds
  local left=$(($1 - $(date +%s)))
  ((left > 0)) && sleep "$left"
  return 0
}

# The selection screen's counts once it has stood for a few seconds, before the first game. Every entity
# of a game goes with it, so after each R the entities are back at exactly this count. Meshes and
# materials are not: the Overworld's room visuals keep, for the whole run, the meshes they built (grounds
# and object drawings by room content, and the test-mode dot) and their two colour materials (objects,
# dot), so that a room seen before costs nothing next time. The first game therefore leaves its rooms'
# meshes and exactly two materials; later cycles walk the same rooms, so each later R comes back to the
# meshes and materials of the first.
sleep 5
first_selection=$(selection_counts_after 0)
[[ -n "$first_selection" ]] || die "no \"frames\" record from the selection screen (see $out)"
echo "selection screen before the first game: $first_selection"
count_of() { jq -r ".$2" <<<"$1"; } # counts field
pre_entities=$(count_of "$first_selection" entities)
pre_meshes=$(count_of "$first_selection" meshes)
pre_materials=$(count_of "$first_selection" materials)
kept_meshes=""
kept_materials=""

cycles=$((minutes * 2))
# Digits 1 to 8 pick the first eight characters; a ninth digit would pick none.
keys=(1 2 3 4 5 6 7 8)
for ((c = 1; c <= cycles; c++)); do
  start=$(date +%s)
  ((start + 30 + 15 <= deadline)) || {
    problem "cycle $c would pass the limit"
    break
  }
  kill -0 "$client" 2>/dev/null || {
    problem "the client ended during cycle $c"
    break
  }
  pick=${keys[(c - 1) % ${#keys[@]}]}
  xdotool windowfocus "$window" >/dev/null 2>&1 || true
  # Each cycle's log-in is its own: one missed join fails that cycle only.
  logins_before=$(logins)
  xdotool key --delay 150 "$pick" Return
  for ((i = 0; i < 200; i++)); do
    (($(logins) > logins_before)) && break
    sleep 0.1
  done
  if (($(logins) <= logins_before)); then
    problem "cycle $c: no login within 20 s of confirming character $pick"
  else
    echo "cycle $c: character $pick logged in after $(($(date +%s) - start)) s"
  fi
  # Walk north then east with a stall while a key is held, then hold the attack through another stall
  # and let it go.
  xdotool keydown w sleep 0.5
  stall_client
  xdotool sleep 0.5 keyup w keydown d sleep 1 keyup d
  xdotool keydown 4 sleep 0.5
  stall_client
  xdotool sleep 1 keyup 4
  sleep_until $((start + 22))
  r_at=$(now_ms)
  xdotool key r
  # One more on the selection screen, before its counts are read.
  sleep 1
  stall_client
  sleep_until $((start + 30))
  after=$(selection_counts_after $((r_at + 2000)))
  if [[ -z "$after" ]]; then
    problem "cycle $c: no \"frames\" record from the selection screen after R"
    continue
  fi
  entities=$(count_of "$after" entities)
  meshes=$(count_of "$after" meshes)
  materials=$(count_of "$after" materials)
  ((entities == pre_entities)) ||
    problem "cycle $c: after R $entities entities, not the $pre_entities of the selection screen before the first game"
  if [[ -z "$kept_meshes" ]]; then
    kept_meshes=$meshes
    kept_materials=$materials
    ((meshes >= pre_meshes && materials == pre_materials + 2)) ||
      problem "cycle $c: after the first R $meshes meshes and $materials materials; the selection screen had $pre_meshes and $pre_materials, and the rooms add meshes and exactly 2 materials"
    echo "cycle $c: $entities entities after R; the rooms keep $((meshes - pre_meshes)) meshes and $((materials - pre_materials)) materials"
  elif ((meshes != kept_meshes || materials != kept_materials)); then
    problem "cycle $c: after R $meshes meshes and $materials materials, not the $kept_meshes and $kept_materials after the first game"
  else
    echo "cycle $c: $entities entities, $meshes meshes and $materials materials after R, as after the first"
  fi
done

kill -0 "$PEER_PID" 2>/dev/null || problem "the peer ended during the run (see $out/peer.log)"
close_client "$window" "$client" 30
unset "started[$client]"
((CLIENT_STATUS == 0)) || problem "the client ended with status $CLIENT_STATUS"
stop_pid "$PEER_PID"
unset "started[$PEER_PID]"

# Nothing on the client's console but its log-in lines and the server's protocol check per join: no
# time-out, rejection, closed connection or error (Mesa's own notes aside).
unexpected=$(grep -v -E '^(Client erfolgreich gestartet|Client erfolgreich eingeloggt|Received protocol check from server: .*)$' "$out/client.log" |
  grep -v -E '^(ATTENTION: default value of option|MESA|libEGL)' || true)
[[ -z "$unexpected" ]] || problem "unexpected client output: $(head -c 2000 <<<"$unexpected")"
(($(logins) == cycles)) || problem "$(logins) log-ins for $cycles confirms"
shopt -s nullglob
reports=("$out"/asan-* "$out"/ubsan-*)
((${#reports[@]} == 0)) || problem "sanitizer reports: ${reports[*]}"
for log in "$out/client.log" "$out/peer.log"; do
  grep -q -E 'AddressSanitizer|LeakSanitizer|runtime error' "$log" && problem "sanitizer output in $log"
done
grep -E '^(WARN|ERROR)' "$out/peer.log" >/dev/null && problem "the peer warned: $(grep -m3 -E '^(WARN|ERROR)' "$out/peer.log")"

telemetry_records "$out" | jq -s -r '[.[] | select(.kind == "frames")] as $f
  | ($f | map(.frames) | add // 0) as $n
  | "frames: \($n) in \($f | length) records, average \(if $n > 0 then ($f | map(.average_ms * .frames) | add) / $n * 1000 | round / 1000 else "-" end) ms, worst \($f | map(.worst_ms) | max // "-") ms; hitches \([.[] | select(.kind == "hitch")] | length)"'
echo "client status $CLIENT_STATUS, $(logins) log-ins, $cycles cycles, $stalls stalls of 250 ms"
if [[ -n "$kept_meshes" ]]; then
  echo "after R: $pre_entities entities, as before the first game; $kept_meshes meshes and $kept_materials materials, the selection screen's $pre_meshes and $pre_materials plus the $((kept_meshes - pre_meshes)) meshes and $((kept_materials - pre_materials)) materials the room visuals keep for the whole run"
fi
if ((${#problems[@]} > 0)); then
  printf 'FAILED: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "loopback run passed"
