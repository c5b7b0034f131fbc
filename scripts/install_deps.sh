#!/usr/bin/env bash
# Installs the Debian packages that are missing.
# Usage: install_deps.sh build|test [PACKAGE...]
# "build" is what building needs; "test" adds the independent tools that the
# tests use as oracles, and clang with its sanitizer and fuzzer runtimes;
# further names (the benchmarks' tools) are added.
set -euo pipefail

# libsdl2-dev gives the emulated screen its window; the build works without.
# libexif-dev reads a photograph's orientation and libstb-dev resamples it
# (pxv -f).
packages=(cmake g++ make pkg-config libjpeg62-turbo-dev libpng-dev libgtest-dev libsdl2-dev
  libexif-dev libstb-dev)
if [ "${1:-build}" = test ]; then
  packages+=(imagemagick netpbm giflib-tools python3-pil clang libclang-rt-14-dev)
  # The live views tried as a user would: a virtual desktop, a terminal; the
  # manual pages read with man.
  packages+=(xvfb python3-xlib tmux man-db groff-base)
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
