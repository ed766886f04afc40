#!/usr/bin/env bash
# Rewrites every tracked or new C++ file in the house format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' | sort -u |
  while read -r f; do [[ -f "$f" ]] && echo "$f"; done | xargs -r clang-format -i
