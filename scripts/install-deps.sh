#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the tools need; does nothing when all are there.
# Usage: scripts/install-deps.sh [--fuzz]   (--fuzz adds clang and its runtime for libFuzzer builds)
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config clang-format clang-tidy-14
  libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libfmt-dev
  libsodium-dev libtomlplusplus-dev nlohmann-json3-dev libsimdjson-dev
  libglm-dev libxxhash-dev libicu-dev
  libstb-dev
  libsdl2-dev libepoxy-dev libimgui-dev fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri x11-utils libx11-dev libxdamage-dev
  iproute2 xdotool imagemagick jq bsdextrautils
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
