#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang 14, ASan + UBSan) and runs one, or every one in turn.
#   scripts/fuzz.sh <name> [seconds] [libFuzzer args...]   one harness; new inputs land in build/fuzz-corpus/<name>
#   scripts/fuzz.sh --all [seconds]                         every harness of fuzz/CMakeLists.txt, each until
#       FUZZ_RUNS executions (default 10,000,000, summed over FUZZ_JOBS jobs, default 4) or `seconds` (default
#       600); new inputs are minimised into fuzz/corpus/<name>, crash inputs kept in build/fuzz-findings/<name>,
#       and a table of executions, corpus size and this run's findings is printed (and written to
#       build/fuzz-logs/summary.tsv). FUZZ_ONLY="a b" runs only those harnesses. A crash input goes into
#       fuzz/regressions/<name>/ with its fix, where the g++ replayers (ctest -L fuzz) run it from then on.
# The jobs are the only cores it uses beyond the build (-j3): other work shares this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --fuzz
build=build/fuzz

configure_and_build() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZANDREL_FUZZ=ON -DZANDREL_SANITIZE=ON -DZANDREL_TESTS=OFF >/dev/null
  cmake --build "$build" -j 3 --target "$@"
}

if [[ "${1:-}" != "--all" ]]; then
  name=${1:?harness name, or --all}
  seconds=${2:-600}
  shift $(($# >= 2 ? 2 : 1))
  configure_and_build "fuzz_$name"
  mkdir -p "build/fuzz-corpus/$name" "fuzz/corpus/$name"
  exec "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 "$@" \
    "build/fuzz-corpus/$name" "fuzz/corpus/$name"
fi

seconds=${2:-600}
runs=${FUZZ_RUNS:-10000000}
jobs=${FUZZ_JOBS:-4}
mapfile -t names < <(sed -n 's/^zandrel_fuzzer(\([a-z0-9_]*\).*/\1/p' fuzz/CMakeLists.txt)
if [[ -n "${FUZZ_ONLY:-}" ]]; then read -r -a names <<<"$FUZZ_ONLY"; fi
configure_and_build "${names[@]/#/fuzz_}"

root=$PWD
summary=build/fuzz-logs/summary.tsv
mkdir -p build/fuzz-logs
printf 'harness\texecutions\tcorpus\tfindings\tseconds\n' >"$summary"
for name in "${names[@]}"; do
  logs="$root/build/fuzz-logs/$name" findings="$root/build/fuzz-findings/$name"
  rm -rf "$logs" && mkdir -p "$logs" "$findings" "build/fuzz-corpus/$name" "fuzz/corpus/$name"
  start=$SECONDS
  touch "$logs/started"
  # -jobs writes each job's output to fuzz-<n>.log in the working directory.
  (cd "$logs" && "$root/$build/fuzz/fuzz_$name" -jobs="$jobs" -workers="$jobs" \
    -runs=$(((runs + jobs - 1) / jobs)) -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" \
    "$root/build/fuzz-corpus/$name" "$root/fuzz/corpus/$name" >runner.log 2>&1) || true
  elapsed=$((SECONDS - start))
  executions=$(cat "$logs"/fuzz-*.log 2>/dev/null |
    sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' | awk '{s += $1} END {print s + 0}')
  "$build/fuzz/fuzz_$name" -merge=1 -timeout=10 -rss_limit_mb=2048 \
    "fuzz/corpus/$name" "build/fuzz-corpus/$name" >"$logs/merge.log" 2>&1 || true
  corpus=$(find "fuzz/corpus/$name" -type f | wc -l)
  found=$(find "$findings" -type f -newer "$logs/started" | wc -l)
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$executions" "$corpus" "$found" "$elapsed" >>"$summary"
  printf '%-16s %12s execs  corpus %5s  findings %3s  (%ss)\n' "$name" "$executions" "$corpus" "$found" "$elapsed"
done
echo
column -t -s $'\t' "$summary"
