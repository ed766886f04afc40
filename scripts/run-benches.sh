#!/usr/bin/env bash
# Runs benchmark programs of a build tree one after another, every one to its end even when another
# fails, then names the failures and exits 1 if there were any. Without a display it runs them under Xvfb.
# Usage: scripts/run-benches.sh <build dir> [name ...] [-- benchmark arguments ...]   (no names: all)
set -uo pipefail
# Some benchmarks draw (the ground pass): without a display they all run on a private Xvfb server.
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=$1
shift
names=()
while (($# > 0)) && [[ $1 != -- ]]; do
  names+=("$1")
  shift
done
(($# > 0)) && shift
if ((${#names[@]} == 0)); then
  for exe in "$build"/bench/bench_*; do
    [[ -x $exe ]] && names+=("${exe##*/bench_}")
  done
fi
if ((${#names[@]} == 0)); then
  echo "no benchmark programs in $build/bench" >&2
  exit 1
fi
failed=()
for n in "${names[@]}"; do
  echo "== bench_$n"
  "$build/bench/bench_$n" "$@"
  status=$?
  if ((status != 0)); then
    echo "== bench_$n failed with status $status" >&2
    failed+=("bench_$n ($status)")
  fi
done
if ((${#failed[@]} > 0)); then
  echo "benchmark programs that failed: ${failed[*]}" >&2
  exit 1
fi
