#!/usr/bin/env bash
# Plays the whole game under its own Xvfb (Mesa llvmpipe) with injected keys and captures nine screens into
# build/e2e/01…09.png: the selection, a pick, the Overworld, walking, the view step, the re-pick, an arena
# fight and a map rejection. Checks exit statuses, the client's error stream, the telemetry (with jq) and
# a few tolerant pixel regions; exits 1 listing every failed check. Usage: scripts/e2e-screens.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/peer.sh
build=build/release
out=build/e2e

if [[ -z "${ZANDREL_E2E_SCREENS_INNER:-}" ]]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target zandrel_client zandrel_test_peer_app zandrel_close_window
  scripts/local-key.sh "$build/bin"
  ZANDREL_E2E_SCREENS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

bin="$build/bin"
close_window="$build/tests/support/x11_close/zandrel_close_window"
rm -rf "$out"
mkdir -p "$out"
failures=()
fail() {
  failures+=("$*")
  echo "FAILED: $*" >&2
}

port=""
for candidate in $(seq 5600 5699); do
  if ! ss -Hlun "sport = :$candidate" | grep -q .; then
    port=$candidate
    break
  fi
done
[[ -n "$port" ]] || { echo "Error: no free UDP port in 5600-5699" >&2; exit 1; }

peer=""
client=""
window=""
cleanup() {
  # Only what this script started, by its process id.
  [[ -n "$client" ]] && kill -TERM "$client" 2>/dev/null || true
  [[ -n "$peer" ]] && kill -TERM "$peer" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_peer() { # peer options...
  ZANDREL_BIND="127.0.0.1:$port" "$bin/zandrel_test_peer" "$@" >>"$out/peer.log" 2>&1 &
  peer=$!
  wait_for_peer "$peer" "$port" "$out/peer.log" 10 || exit 1
}

stop_peer() {
  kill -TERM "$peer" 2>/dev/null || true
  wait "$peer" || fail "the peer ended with status $?"
  peer=""
}

start_client() { # part name
  NO_COLOR=1 ZANDREL_LOG_DIR="$out/logs-$1" ZANDREL_RUN_LABEL="e2e-$1" \
    "$bin/zandrel_client" --server "127.0.0.1:$port" >"$out/$1.out" 2>"$out/$1.err" &
  client=$!
  window=$(timeout 60 xdotool search --sync --name Quillmere | head -1)
  [[ -n "$window" ]] || { echo "Error: no client window" >&2; exit 1; }
  timeout 10 xdotool windowfocus --sync "$window" || xdotool windowfocus "$window"
  sleep 2
}

close_client() { # part name
  "$close_window" "$window"
  local status=0
  wait "$client" || status=$?
  client=""
  ((status == 0)) || fail "$1: the client ended with status $status"
}

shot() { import -window "$window" "$out/$1.png"; }
press() { xdotool key --delay 80 "$@"; sleep 0.5; }
hold() { # key seconds
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
  sleep 0.3
}

# Pixels of the region WxH+X+Y within fuzz of the colour, as a share of the region.
share() { # image region colour fuzz%
  convert "$1" -crop "$2" +repage -alpha off -fuzz "$4%" -fill black +opaque "$3" -fill white -opaque "$3" \
    -colorspace gray -format "%[fx:mean]" info:
}
# Share of pixels that differ between two images.
differs() { # a b
  local n
  n=$(compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 || true)
  awk -v n="${n%% *}" 'BEGIN { printf "%.4f", n / (1024 * 640) }'
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# --- Overworld ---
start_peer --start overworld
start_client overworld
shot 01
press 1
shot 02
# Into the game as the zafire (the last id, one step left of the first): the view step only frames a
# character that can jump, standing idle.
press Left
press Return
sleep 3
shot 03
hold w 1.2
hold d 1.2
sleep 0.5
shot 04
hold F4 0.2
sleep 2
shot 05
press r
sleep 1
shot 06
close_client overworld
stop_peer

# --- Arena: the hammerer, picked with the arrows, against three bots ---
start_peer --start arena --bots 3
start_client arena
press 8 Right Right Right
press Return
sleep 3
shot 07
xdotool keydown 4
sleep 1.5
shot 08-charge
xdotool keyup 4
sleep 0.6
shot 08
close_client arena
stop_peer

# --- A server of another map ---
start_peer --map-hash 1
start_client rejected
press 1 Return
sleep 3
shot 09
close_client rejected
stop_peer

# --- Checks ---
allowed='^Client erfolgreich (gestartet|eingeloggt)$'
allowed+='|^Andere Karte als der Server \(Server: 0000000000000001\)\. Bitte scripts/play\.sh ausführen; hilft das nicht, ist der Server veraltet$'
for part in overworld arena rejected; do
  if grep -Evq "$allowed" "$out/$part.err"; then
    fail "$part: unexpected lines on the error stream: $(grep -Ev "$allowed" "$out/$part.err" | head -3)"
  fi
  [[ -s "$out/$part.out" ]] && fail "$part: the client wrote to its output stream"
  for f in "$out/logs-$part"/telemetry/*.jsonl; do
    jq -e . "$f" >/dev/null || fail "$part: $f holds a line that is no JSON"
    [[ "$(jq -rs '[.[] | select(.kind == "run")][0].msaa' "$f")" == Sample4 ]] || fail "$part: run is not Sample4"
  done
done
subworlds() { jq -rs '[.[] | select(.kind == "frames") | .subworld] | unique | join(" ")' "$out/logs-$1"/telemetry/*.jsonl; }
[[ "$(subworlds overworld)" == *"SubworldId(1)"* ]] || fail "overworld: no frames in SubworldId(1)"
[[ "$(subworlds arena)" == *"SubworldId(4)"* ]] || fail "arena: no frames in SubworldId(4)"
grep -q "Client erfolgreich eingeloggt" "$out/arena.err" || fail "arena: no join"
grep -q "Andere Karte als der Server" "$out/rejected.err" || fail "rejected: no rejection"

# Tolerant pixel checks: screens differ where something should have happened, and a few colours.
above "$(differs "$out/01.png" "$out/02.png")" 0.001 || fail "02: picking a character changed nothing"
above "$(differs "$out/02.png" "$out/03.png")" 0.2 || fail "03: the Overworld looks like the selection"
above "$(differs "$out/03.png" "$out/04.png")" 0.02 || fail "04: walking moved nothing"
above "$(differs "$out/04.png" "$out/05.png")" 0.02 || fail "05: F4 changed no view"
above 0.05 "$(differs "$out/01.png" "$out/06.png")" || fail "06: R did not bring the selection back"
above "$(share "$out/03.png" 1012x572+6+34 'rgb(60,120,40)' 25)" 0.2 || fail "03: no grass"
above "$(share "$out/07.png" 1024x3+0+0 black 2)" 0.99 || fail "07: no bar at the top"
above "$(share "$out/07.png" 1024x3+0+637 black 2)" 0.99 || fail "07: no bar at the bottom"
above "$(differs "$out/07.png" "$out/08.png")" 0.001 || fail "08: the swing changed nothing"
above "$(share "$out/09.png" 1024x200+0+0 'rgb(255,115,102)' 12)" 0.002 || fail "09: no salmon banner"

if ((${#failures[@]} > 0)); then
  printf 'e2e-screens: %d check(s) failed:\n' "${#failures[@]}" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "e2e-screens: all checks passed; screens in $out"
