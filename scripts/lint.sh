#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy, every finding an error) over each C++ source of ours in a
# build's compile_commands.json, in parallel; generated sources in the build folder are left out.
# A source found clean is remembered, keyed by everything clang-tidy reads: its version, .clang-tidy,
# the compile flags and the preprocessed source (checkout folder written as a placeholder, so clones
# share the record). Only sources whose translation unit changed are checked again.
# Usage: scripts/lint.sh [build dir, default build/asan] [files...]   (no files: every source)
# Environment: ZANDREL_LINT_CACHE (default ~/.cache/zandrel-lint; "off" checks everything again),
# ZANDREL_LINT_JOBS (default: the number of processors).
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
  files=()
  for f in "$@"; do files+=("$(realpath "$f")"); done
else
  # Every source of ours once (a source built into several targets is checked once).
  mapfile -t files < <(jq -r '.[].file' "$build/compile_commands.json" | grep -E '\.cpp$' |
    grep -v "^$root/build/" | sort -u)
fi

cache=${ZANDREL_LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zandrel-lint}
if [[ "$cache" != off ]]; then mkdir -p "$cache"; fi
# What every source's record shares: the tool and the checks.
common_key=$({
  clang-tidy-14 --version
  cat .clang-tidy
} | sha256sum | cut -c1-64)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Checks one source: prints nothing and exits 0 when it is clean (or known clean), else prints the report.
lint_one() {
  local build=$1 file=$2 root=$3 cache=$4 common_key=$5
  local key="" record=""
  if [[ "$cache" != off ]]; then
    local command directory
    # One read of the compile database per source: its folder on the first line, its command on the second.
    { read -r directory && read -r command; } < <(jq -r --arg f "$file" \
      'first(.[] | select(.file == $f)) | .directory, .command' "$build/compile_commands.json")
    # The flags without the compiler, the object and the source; clang preprocesses as clang-tidy parses.
    local -a words flags=()
    eval "words=($command)"
    local i=1
    while ((i < ${#words[@]})); do
      case ${words[i]} in
        -o | -c) i=$((i + 2)) ;;
        *) flags+=("${words[i]}") i=$((i + 1)) ;;
      esac
    done
    key=$({
      echo "$common_key"
      printf '%s\n' "${flags[@]}" | sed "s|$root|@ROOT@|g"
      (cd "$directory" && clang++-14 -E -Wno-unknown-warning-option "${flags[@]}" "$file" 2>/dev/null) |
        sed "s|$root|@ROOT@|g"
    } | sha256sum | cut -c1-64)
    record=$cache/${key:0:2}/$key
    [[ -f "$record" ]] && return 0
  fi
  local report status=0
  report=$(clang-tidy-14 -p "$build" --quiet "$file" 2>&1) || status=$?
  if ((status == 0)) && [[ -n "$record" ]]; then
    mkdir -p "${record%/*}" && : >"$record"
  fi
  # The report whole, without clang's count of the warnings it generated and suppressed.
  if [[ -n "$report" ]]; then
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' <<<"$report" || true
  fi
  return "$status"
}
export -f lint_one

status=0
printf '%s\n' "${files[@]}" | xargs -r -P "${ZANDREL_LINT_JOBS:-$(nproc)}" -I{} bash -c \
  'lint_one "$1" "$2" "$3" "$4" "$5" >"$6/$(printf %s "$2" | md5sum | cut -c1-32)"' \
  _ "$build" {} "$root" "$cache" "$common_key" "$out" || status=$?
cat "$out"/* 2>/dev/null || true
if ((status != 0)); then
  echo "Error: clang-tidy found problems (see above)" >&2
  exit 1
fi
