#!/usr/bin/env bash
# Installs the Debian packages that are missing.
# Usage: install_deps.sh build|test [PACKAGE...]
# "build" is what building needs; "test" adds the independent tools that the
# tests use as oracles; further names (the benchmarks' tools) are added.
set -euo pipefail

packages=(cmake g++ make pkg-config libjpeg62-turbo-dev libpng-dev libgtest-dev)
if [ "${1:-build}" = test ]; then
  packages+=(imagemagick netpbm giflib-tools python3-pil)
fi
packages+=("${@:2}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
