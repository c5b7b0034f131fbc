#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets with the project's own tools.
# Usage: fuzz/make_seeds.sh BUILD_DIR OUT_DIR
#   BUILD_DIR holds make_testcard, pxv and make_fuzz_seeds (a fuzz build);
#   OUT_DIR gets one directory of seeds per target, made afresh.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

card=$build/tools/make_testcard
pxv=$build/viewer/pxv

# Small pictures of every kind the viewer meets: sampling, gray, CMYK,
# progressive, restart markers, optimised tables, odd and tiny sizes.
kinds=(
  "-w 16 -h 16"
  "-w 33 -h 17 -s 444"
  "-w 48 -h 32 -s 422 -q 50"
  "-w 40 -h 24 -g"
  "-w 24 -h 24 -c"
  "-w 32 -h 32 -p"
  "-w 35 -h 20 -p -g"
  "-w 18 -h 18 -p -c"
  "-w 64 -h 16 -r 1"
  "-w 40 -h 40 -r 1 -p"
  "-w 1 -h 1"
  "-w 9 -h 40 -o -q 30"
  "-w 17 -h 9 -q 5"
)
i=0
for kind in "${kinds[@]}"; do
  # shellcheck disable=SC2086
  "$card" $kind "$work/j$i.jpg"
  i=$((i + 1))
done

# pxv's outputs are the readers' seeds: every writer, gray and mapped too.
quiet() { "$@" >/dev/null 2>&1 || true; }
for j in 0 1 3 5 10 12; do
  in=$work/j$j.jpg
  quiet "$pxv" -G "$in" "$work/g$j.gif"
  quiet "$pxv" -P "$in" "$work/p$j.ppm"
  quiet "$pxv" -T "$in" "$work/t$j.tga"
  quiet "$pxv" -q 12 -T "$in" "$work/m$j.tga"
  quiet "$pxv" -F "$in" "$work/f$j.q0"
  quiet "$pxv" -i "$in" "$work/i$j.rgb"
done
quiet "$pxv" -g -P "$work/j1.jpg" "$work/g1.pgm"

# PNG files for pxc's PNG reader: every colour type, low and high bit
# depths, transparency, interlacing (ImageMagick, as the tests use it).
# png SOURCE OUT [CODER:] [OPTIONS...]: a PNG of a test card in $work.
png() {
  local source=$1 out=$2 coder=$3
  shift 3
  quiet convert "$work/$source" "$@" "$coder$work/$out"
}
png j0.jpg n0.png ""
png j3.jpg n1.png "" -define png:color-type=0 -define png:bit-depth=4
png j10.jpg n2.png "" -monochrome
png j1.jpg n3.png PNG8: -colors 7
png j1.jpg n4.png PNG8: -colors 5 -transparent black
png j0.jpg n5.png PNG64: -alpha set -channel A -fx 'i/w' +channel
png j3.jpg n6.png "" -alpha set -channel A -fx 'j/h' +channel -define png:color-type=4 \
  -define png:bit-depth=16
png j5.jpg n7.png "" -interlace PNG
png j12.jpg n8.png PNG48: -interlace PNG

rm -rf "$out"
mkdir -p "$out"
"$build/fuzz/make_fuzz_seeds" "$work" "$out"
