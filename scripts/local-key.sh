#!/usr/bin/env bash
# Writes the local-play key file netcode_local.key into the given program folder when it is missing: 64
# random hex digits, readable by the owner only. The key is never printed, never an argument, never in the
# environment. Usage: scripts/local-key.sh <folder of the programs>
set -euo pipefail
key="${1:?usage: scripts/local-key.sh <folder of the programs>}/netcode_local.key"
if [[ ! -e "$key" ]]; then
  # Created empty with its final mode first, so the key never exists readable by others.
  (umask 077 && : >"$key")
  od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$key"
fi
