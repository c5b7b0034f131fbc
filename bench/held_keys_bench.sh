#!/usr/bin/env bash
# The terminal view under a held arrow key, on demand: pxv -W on a 640x800
# photograph in a detached tmux terminal, a burst of KEYS up arrows (what
# key-repeat queues while the picture is drawn) and Esc typed at once, the
# time from the burst to the program's end. Each arrow still moves the
# picture a line; the view draws the last. An older pxv given as PEER is
# timed in the same run.
#
#   bash bench/held_keys_bench.sh [KEYS [PEER_PXV]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
keys=${1:-440}
peer=${2:-}

. bench/bench_setup.sh
bench_setup pxv
bash scripts/install_deps.sh build tmux
data=bench/data
mkdir -p "$data"
photo=$data/photo_640x800.jpg
if [ ! -f "$photo" ]; then
  bench_photo "$data/photo_3840x2400.ppm"
  convert "$data/photo_3840x2400.ppm" -crop 1280x1600+0+0 -resize 640x800 -quality 90 "$photo"
fi
/usr/bin/python3 bench/held_keys_bench.py "$photo" "$keys" build-bench/viewer/pxv $peer
