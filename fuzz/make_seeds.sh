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

rm -rf "$out"
mkdir -p "$out"
"$build/fuzz/make_fuzz_seeds" "$work" "$out"
