#!/usr/bin/env bash
# Frame times of the real client (Release, Xvfb, Mesa llvmpipe, default MSAA and ground scale, no vsync,
# window 1024x640) in the Overworld and an arena with 1, 16 and 64 characters (the peer's bots): a warm-up,
# then a measured stretch, summarised from the telemetry's "frames" and "hitch" records in one table, each
# beside the floor of this machine (zandrel_frame_floor: the same window, a 4x multisampled clear, resolve and
# swap, run before every scene and after the last; a scene is held to the mean of the floors around it), and
# with the GPU time of every pass (the benchmark build times them).
# Usage: scripts/frame-bench.sh [--warmup S] [--seconds S] [--out DIR]   (defaults 10, 60, build/frame-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/x-session.sh

usage="usage: scripts/frame-bench.sh [--warmup S] [--seconds S] [--out DIR]"
die() {
  echo "Error: $*" >&2
  exit 1
}
warmup=10
seconds=60
out=build/frame-bench
while (($# > 0)); do
  case "$1" in
    --warmup | --seconds)
      (($# >= 2)) || die "$1 needs a value ($usage)"
      [[ "$2" =~ ^[0-9]{1,4}$ ]] && ((10#$2 >= 1)) || die "$1: '${2:0:40}' is not a whole number of seconds from 1"
      if [[ "$1" == --warmup ]]; then warmup=$((10#$2)); else seconds=$((10#$2)); fi
      shift
      ;;
    --out)
      (($# >= 2)) || die "$1 needs a value ($usage)"
      out=$2
      shift
      ;;
    *) die "unknown option '${1:0:40}' ($usage)" ;;
  esac
  shift
done

scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDREL_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zandrel_client zandrel_test_peer_app zandrel_close_window \
  zandrel_frame_floor
FLOOR="$build/tools/frame_floor/zandrel_frame_floor"
bin="$build/bin"
WINDOW_CLOSE="$build/tests/support/x11_close/zandrel_close_window"
scripts/local-key.sh "$bin"
rm -rf "$out"
mkdir -p "$out"

# The processes this script started and has not yet reaped; only these are stopped on the way out, so a
# reused id never reaches someone else's process.
declare -A started=()
cleanup() {
  local pid
  for pid in "${!started[@]}"; do stop_pid "$pid"; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_xvfb "$out/xvfb.log"
started[$XVFB_PID]=1
export vblank_mode=0 GALLIUM_DRIVER=llvmpipe LIBGL_ALWAYS_SOFTWARE=1
unset ZANDREL_MSAA ZANDREL_GROUND_SCALE ZANDREL_NETWORK_SIMULATION

rows=()
floors=()
failed=0
# The floor alone, for as long as a scene is measured; appends its summary (JSON) to floors.
run_floor() { # index
  local file="$out/floor-$1.json" pid
  "$FLOOR" --warmup 2 --seconds "$seconds" >"$file" 2>"$out/floor-$1.log" &
  pid=$!
  started[$pid]=1
  wait "$pid" || {
    unset "started[$pid]"
    echo "Error: the floor program failed ($out/floor-$1.log)" >&2
    return 1
  }
  unset "started[$pid]"
  floors+=("$(jq -c --argjson load "$(cut -d' ' -f1 /proc/loadavg)" '. + {load: $load}' "$file")")
}

# One scene: peer, client, pick and confirm, warm-up, measured stretch, close. Appends a row (JSON).
run_one() { # scene characters
  local scene=$1 characters=$2 dir="$out/$1-$2" port window client i t0 t1 rss0 rss1 peak load passes
  mkdir -p "$dir"
  port=$(free_udp_port) || die "no free UDP port"
  start_peer "$bin" "$port" "$scene" $((characters - 1)) "$dir/peer.log" || return 1
  started[$PEER_PID]=1
  ZANDREL_LOG_DIR="$dir" ZANDREL_RUN_LABEL="frame-bench $scene $characters" ZANDREL_PASS_TIMES="$dir/passes.jsonl" \
    "$bin/zandrel_client" --server "127.0.0.1:$port" >"$dir/client.log" 2>&1 &
  client=$!
  started[$client]=1
  window=$(focus_client_window 30) || {
    echo "Error: no client window within 30 s ($dir)" >&2
    return 1
  }
  xdotool key --delay 100 1 Return
  # Joined once a "frames" record reports a subworld.
  for ((i = 0; i < 300; i++)); do
    telemetry_records "$dir" | jq -e 'select(.kind == "frames" and .subworld != null)' >/dev/null 2>&1 && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  ((i < 300)) && kill -0 "$client" 2>/dev/null || {
    echo "Error: the client did not join ($dir)" >&2
    return 1
  }
  sleep "$warmup"
  t0=$(now_ms)
  rss0=$(memory_kb "$client" VmRSS)
  sleep "$seconds"
  rss1=$(memory_kb "$client" VmRSS)
  peak=$(memory_kb "$client" VmHWM)
  t1=$(now_ms)
  load=$(cut -d' ' -f1 /proc/loadavg)
  close_client "$window" "$client" 20
  unset "started[$client]"
  stop_pid "$PEER_PID"
  unset "started[$PEER_PID]"
  # The GPU time per pass over the measured stretch: the totals at its end less those at its start.
  passes=$(jq -s -c --argjson t0 "$t0" --argjson t1 "$t1" '
    [.[] | select(.t_ms >= $t0 and .t_ms <= $t1)] as $in
    | if ($in | length) < 2 then null else ($in | first) as $a | ($in | last) as $b | ($b.frames - $a.frames) as $n
      | if $n <= 0 then null else
        {frames: $n, draw_cpu_ms: (($b.draw_cpu_ms - $a.draw_cpu_ms) / $n),
         gpu_ms: ($b.gpu_ms | with_entries(.value = ((.value - ($a.gpu_ms[.key] // 0)) / $n)))} end end' \
    "$dir/passes.jsonl" 2>/dev/null || echo null)
  telemetry_records "$dir" | jq -s -c --arg scene "$scene" --argjson n "$characters" --argjson t0 "$t0" \
    --argjson t1 "$t1" --argjson rss0 "${rss0:-0}" --argjson rss1 "${rss1:-0}" --argjson peak "${peak:-0}" \
    --argjson status "$CLIENT_STATUS" --argjson load "$load" --argjson passes "${passes:-null}" '
      [.[] | select(.t_ms >= $t0 and .t_ms <= $t1)] as $in
      | [$in[] | select(.kind == "frames")] as $f
      | ($f | map(.frames) | add // 0) as $frames
      | ($f | map(.worst_ms) | sort) as $worst
      | ([range(4) as $b | $f | map(.frame_buckets[$b]) | add // 0]) as $buckets
      | ($buckets | add) as $bucketed
      | {scene: $scene, characters: $n, status: $status, records: ($f | length), frames: $frames,
         average_ms: (if $frames > 0 then ($f | map(.average_ms * .frames) | add) / $frames else null end),
         worst_ms: ($worst | last),
         p99_worst_ms: (if ($worst | length) > 0 then $worst[(($worst | length) * 0.99 | ceil) - 1] else null end),
         bucket_shares: (if $bucketed > 0 then $buckets | map(. * 100 / $bucketed) else null end),
         hitches: ([$in[] | select(.kind == "hitch")] | length),
         rss_warm_kb: $rss0, rss_end_kb: $rss1, peak_rss_kb: $peak, load: $load, passes: $passes}' \
    >"$dir/summary.json"
  rows+=("$(cat "$dir/summary.json")")
}

# Floor and scenes alternate, so the floor a scene is held to was measured under the same load.
scene_index=0
for scene in overworld arena; do
  for characters in 1 16 64; do
    echo "== floor: ${seconds} s measured" >&2
    run_floor "$scene_index" || die "no floor, so no ratio"
    echo "== $scene, $characters characters: ${warmup} s warm-up, ${seconds} s measured" >&2
    if run_one "$scene" "$characters"; then
      rows[-1]=$(jq -c --argjson i "$scene_index" '. + {floor_index: $i}' <<<"${rows[-1]}")
    else
      failed=1
    fi
    scene_index=$((scene_index + 1))
  done
done
echo "== floor: ${seconds} s measured" >&2
run_floor "$scene_index" || die "no floor, so no ratio"
((${#rows[@]} > 0)) || die "no run produced records"
floor_json=$(printf '%s\n' "${floors[@]}" | jq -s -c .)
# Each scene with the mean of the floors before and after it.
mapfile -t rows < <(printf '%s\n' "${rows[@]}" | jq -c --argjson floors "$floor_json" '
  ($floors[.floor_index]) as $a | ($floors[.floor_index + 1]) as $b
  | . + {floor_ms: (($a.average_ms + $b.average_ms) / 2), floor_p99_worst_ms: (($a.p99_worst_ms + $b.p99_worst_ms) / 2)}
  | . + {ratio: (if .average_ms == null then null else .average_ms / .floor_ms end),
         p99_ratio: (if .p99_worst_ms == null then null else .p99_worst_ms / .floor_p99_worst_ms end)}')

printf '%s\n' "${rows[@]}" | jq -s -r '
  def f(d): if . == null then "-" else ((. * pow(10; d) | round) / pow(10; d)) as $v
    | if $v == 0 then "0" else $v | tostring end end;
  def pass(p; k): if p == null or p.gpu_ms[k] == null then "-" else p.gpu_ms[k] | f(2) end;
  (["scene", "chars", "avg ms", "floor ms", "ratio", "p99 worst", "floor p99", "p99 ratio",
    "ground/main/clear+ui+copy/present/draw cpu ms", "worst ms", "<=25/42/58/>58 ms %", "hitches", "peak MiB",
    "RSS drift %", "load", "status"] | @tsv),
  (.[] | [.scene, .characters, (.average_ms | f(3)), (.floor_ms | f(3)), (.ratio | f(2)),
          (.p99_worst_ms | f(2)), (.floor_p99_worst_ms | f(2)), (.p99_ratio | f(2)),
          ([pass(.passes; "camera -1"), pass(.passes; "camera 0"),
            (if .passes == null then "-" else [.passes.gpu_ms["clear", "overlays", "copy"] // 0] | add | f(2) end),
            pass(.passes; "present"), (if .passes == null then "-" else .passes.draw_cpu_ms | f(2) end)]
           | join("/")),
          (.worst_ms | f(2)),
          (if .bucket_shares == null then "-" else .bucket_shares | map(f(1)) | join("/") end),
          .hitches, (.peak_rss_kb / 1024 | f(1)),
          (if .rss_warm_kb > 0 then (.rss_end_kb - .rss_warm_kb) * 100 / .rss_warm_kb | f(2) else "-" end),
          .load, .status] | @tsv)' | column -t -s $'\t' | tee "$out/table.txt"

# The targets: 16 characters within 2.0 times the floor and 64 within 2.3 times, slow frames rare, a small
# cost per character, and no growth of resident memory over the measured stretch.
printf '%s\n' "${rows[@]}" | jq -s -r '
  def row(s; n): map(select(.scene == s and .characters == n)) | first;
  def r: if . == null then "-" else (. * 1000 | round) / 1000 | tostring end;
  . as $all
  | ["overworld", "arena"][] as $s
  | (($all | row($s; 16)) as $r | if $r == null then empty else
      "\($s): 16 characters average \($r.ratio | r) times the floor (<= 2.0): \(if $r.ratio != null and $r.ratio <= 2.0 then "met" else "MISSED" end)",
      "\($s): 16 characters p99 of worst_ms \($r.p99_worst_ms | r) ms (<= 16.7): \(if $r.p99_worst_ms != null and $r.p99_worst_ms <= 16.7 then "met" else "MISSED" end)" end),
    (($all | row($s; 64)) as $r | if $r == null then empty else
      "\($s): 64 characters average \($r.ratio | r) times the floor (<= 2.3): \(if $r.ratio != null and $r.ratio <= 2.3 then "met" else "MISSED" end)" end),
    (($all | row($s; 1)) as $a | ($all | row($s; 64)) as $b | if $a.average_ms == null or $b.average_ms == null then empty else
      (($b.average_ms - $a.average_ms) / 63) as $per
      | "\($s): per character \($per | r) ms (<= 0.05): \(if $per <= 0.05 then "met" else "MISSED" end)" end),
    ($all[] | select(.scene == $s and .rss_warm_kb > 0) | ((.rss_end_kb - .rss_warm_kb) * 100 / .rss_warm_kb) as $d
      | "\($s) \(.characters): resident memory drift \($d | r) % (within 5): \(if ($d | fabs) <= 5 then "met" else "MISSED" end)"),
    ($all[] | select(.scene == $s and .status != 0) | "\($s) \(.characters): client status \(.status) (0): MISSED")' |
  tee "$out/targets.txt"
grep -q MISSED "$out/targets.txt" && failed=1
exit "$failed"
