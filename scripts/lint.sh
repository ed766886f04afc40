#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy, every finding an error) over each C++ source of ours in a
# build's compile_commands.json, in parallel; generated sources in the build folder are left out.
# Usage: scripts/lint.sh [build dir, default build/asan] [files...]   (no files: every source)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
shift $(($# > 0 ? 1 : 0))
root=$PWD
[[ -f "$build/compile_commands.json" ]] || {
  echo "Error: no $build/compile_commands.json; configure that build first" >&2
  exit 1
}

if (($# > 0)); then
  files=("$@")
else
  # Every source of ours once (a source built into several targets is checked once).
  mapfile -t files < <(jq -r '.[].file' "$build/compile_commands.json" | grep -E '\.cpp$' |
    grep -v "^$root/build/" | sort -u)
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# g++'s own warning options (-Wno-restrict) are unknown to clang; its opinion on them is no finding.
status=0
printf '%s\n' "${files[@]}" | xargs -r -P "$(nproc)" -I{} sh -c \
  'clang-tidy-14 -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$2" \
     >"$3/$(printf %s "$2" | md5sum | cut -c1-32)" 2>&1' sh "$build" {} "$out" || status=$?
# Each source's report whole, without clang's count of the warnings it generated and suppressed.
cat "$out"/* 2>/dev/null | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true
if ((status != 0)); then
  echo "Error: clang-tidy found problems (see above)" >&2
  exit 1
fi
