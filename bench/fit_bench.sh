#!/usr/bin/env bash
# pxv -f on a JPEG, on demand (never in CI): pxv -f -P itself and
# tools/fit_jpeg (the same path as a program of its own, linked as pxv is,
# without the run's writer and progress bar) on 4000x3000 photographs,
# quality 90, 4:2:0:
#
#   quality      PSNR of the fitted picture (533x400; 640x400 with
#                PC98_ASPECT=4:3) against ImageMagick's linear-light
#                Lanczos resize of the full decode (-colorspace RGB -filter
#                Lanczos -resize WxH! -colorspace sRGB); the same photograph
#                stored on its side with EXIF orientation 6 against
#                ImageMagick's -auto-orient of it, resized the same way
#   candidates   the resamplers pxv could use on the same scaled decoding
#                (bench/resampler_candidates.cc): best time, PSNR
#   stripes      one-pixel black and white stripes, 1280x800, fitted to
#                half their width: the light they come out at
#   speed        one hyperfine run, side by side: pxv -f -P, fit_jpeg (its
#                workers, and on one thread) / floor_decoder (libjpeg
#                decodes the whole picture) and ImageMagick's convert
#                -resize 533x400, both to /dev/null and to a file in tmpfs
#   memory       peak resident size of pxv -f, fit_jpeg and the floor
#   start-up     fit_jpeg (its usage) / pxv -? / jpeg_nothing
#
# The figures go to bench/results/fit_bench/.
#
#   bash bench/fit_bench.sh [photo]
#
# The photographs: the nine python3-skimage photos tiled (bench_photo),
# scaled to cover 4000x3000, soft as a phone's are; and a mosaic of 64
# crops of the same package's photos and textures at their own resolution
# (grass, gravel, brick: detail up to the last pixel). With an argument,
# that image (anything ImageMagick reads) in place of the first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

. bench/bench_setup.sh
bash scripts/install_deps.sh build libpixman-1-dev
bench_setup fit_jpeg floor_decoder jpeg_nothing pxv resampler_candidates
fit=$top/build-bench/tools/fit_jpeg
floor=$top/build-bench/bench/floor_decoder
nothing=$top/build-bench/bench/jpeg_nothing
pxv=$top/build-bench/viewer/pxv
candidates=$top/build-bench/bench/resampler_candidates
results=$top/bench/results/fit_bench
mkdir -p "$results"
rm -f "$results"/*

work=$(mktemp -d "${TMPDIR:-/tmp}/fit-bench.XXXXXX")
[ -d /dev/shm ] && [ -w /dev/shm ] && { rmdir "$work"; work=$(mktemp -d /dev/shm/fit-bench.XXXXXX); }
trap 'rm -rf "$work"' EXIT
unset PC98_ASPECT

# The photographs.
if [ $# -ge 1 ]; then
  convert "$1" -resize '4000x3000^' -gravity center -extent 4000x3000 -depth 8 "$work/photo.ppm"
else
  bench_photo "$work/tiles.ppm"
  convert "$work/tiles.ppm" -resize '4000x3000^' -gravity center -extent 4000x3000 -depth 8 \
    "$work/photo.ppm"
fi
skdata=$(dirname "$(dpkg -L python3-skimage | grep -m1 '/skimage/data/astronaut.png$')")
names=(astronaut.png brick.png grass.png gravel.png coffee.png motorcycle_left.png
       motorcycle_right.png retina.jpg hubble_deep_field.jpg rocket.jpg ihc.png camera.png
       moon.png cell.png)
mkdir "$work/crops"
for k in $(seq 0 63); do
  name=${names[$((k % ${#names[@]}))]}
  read -r w h <<<"$(identify -format '%w %h' "$skdata/$name" 2>/dev/null)"
  mx=$((w > 500 ? w - 500 : 0)) my=$((h > 375 ? h - 375 : 0))
  convert "$skdata/$name" -colorspace sRGB -type TrueColor \
    -crop "500x375+$(((k * 137) % (mx + 1)))+$(((k * 71) % (my + 1)))" +repage \
    "$work/crops/$(printf %02d "$k").png" 2>/dev/null
done
montage "$work"/crops/*.png -tile 8x8 -geometry 500x375+0+0 -depth 8 "ppm:$work/mosaic.ppm" 2>/dev/null
for p in photo mosaic; do
  convert "$work/$p.ppm" -quality 90 -sampling-factor 2x2,1x1,1x1 "$work/$p.jpg"
done
# The photograph stored on its side, as a phone held upright stores it.
/usr/bin/python3 - "$work/photo.ppm" "$work/photo6.jpg" <<'PY'
import sys
from PIL import Image
picture = Image.open(sys.argv[1]).rotate(90, expand=True)  # a quarter turn anticlockwise
exif = Image.Exif()
exif[0x0112] = 6  # shown turned a quarter clockwise
picture.save(sys.argv[2], quality=90, subsampling=2, exif=exif.tobytes())
PY

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
echo

psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 || true; }
lanczos() {  # lanczos IN SIZE OUT [ImageMagick options before the resize]
  convert "$1" "${@:4}" -colorspace RGB -filter Lanczos -resize "$2!" -colorspace sRGB -depth 8 "ppm:$3"
}

quality=$results/quality.txt
{
  for p in photo mosaic; do
    lanczos "$work/$p.jpg" 533x400 "$work/${p}_ref.ppm"
    "$fit" "$work/$p.jpg" "$work/${p}_fit.ppm"
    echo "$p 1:1 533x400 $(psnr "$work/${p}_fit.ppm" "$work/${p}_ref.ppm")"
    lanczos "$work/$p.jpg" 640x400 "$work/${p}_ref43.ppm"
    PC98_ASPECT=4:3 "$fit" "$work/$p.jpg" "$work/${p}_fit43.ppm"
    echo "$p 4:3 640x400 $(psnr "$work/${p}_fit43.ppm" "$work/${p}_ref43.ppm")"
    "$pxv" -f -P "$work/$p.jpg" "$work/${p}_pxv.ppm" >/dev/null 2>&1
    echo "$p 1:1 533x400, pxv -f $(psnr "$work/${p}_pxv.ppm" "$work/${p}_ref.ppm")"
  done
  lanczos "$work/photo6.jpg" 533x400 "$work/photo6_ref.ppm" -auto-orient
  "$fit" "$work/photo6.jpg" "$work/photo6_fit.ppm"
  echo "photo, EXIF orientation 6 $(identify -format %wx%h "$work/photo6_fit.ppm") $(psnr "$work/photo6_fit.ppm" "$work/photo6_ref.ppm")"
} | tee "$quality"
echo

echo "Resamplers on the scaled decoding (best of 5 runs, ms; PSNR dB):" | tee "$results/candidates.txt"
for p in photo mosaic; do
  mkdir -p "$work/$p"
  "$candidates" "$work/$p.jpg" 533 400 "$work/$p" 5 | while read -r name ms; do
    if [ "$name" = decoded ]; then echo "$p, decoded at $ms"; continue; fi
    echo "  $name $ms ms $(psnr "$work/$p/$name.ppm" "$work/${p}_ref.ppm") dB"
  done
  # The rule's "twice the fitted size": one eighth below it.
  mkdir -p "$work/${p}_below"
  "$candidates" -s 2 -c stb-lanczos3 "$work/$p.jpg" 533 400 "$work/${p}_below" 1 | while read -r name ms; do
    if [ "$name" = decoded ]; then
      echo "  decoded at 2/8, $ms: stb-lanczos3 $(psnr "$work/${p}_below/stb-lanczos3.ppm" "$work/${p}_ref.ppm") dB"
    fi
  done
done | tee -a "$results/candidates.txt"
echo

convert -size 1x800 xc:black xc:white +append -write mpr:pair +delete -size 1280x800 tile:mpr:pair \
  -colorspace Gray -depth 8 "$work/stripes.pgm"
convert "$work/stripes.pgm" -quality 100 "$work/stripes.jpg"
"$fit" "$work/stripes.jpg" "$work/stripes_fit.pgm"
echo "stripes, 1280x800 to $(identify -format '%wx%h: mean %[fx:int(mean*255+0.5)], least %[fx:int(minima*255+0.5)], most %[fx:int(maxima*255+0.5)]' "$work/stripes_fit.pgm"); averaging the values would give 128" \
  | tee "$results/stripes.txt"
echo

# timing NAME [hyperfine options] (-n LABEL COMMAND)...
timing() {
  local name=$1
  shift
  echo "== $name"
  if ! hyperfine -N --style basic --export-json "$results/$name.json" "$@" \
      >"$results/$name.log" 2>&1; then
    cat "$results/$name.log"
    exit 1
  fi
}
for p in photo mosaic; do
  in=$work/$p.jpg
  timing "speed_${p}_null" --warmup 3 --min-runs 20 \
    -n "pxv -f" "$pxv -f -P $in /dev/null" \
    -n "fit" "$fit $in /dev/null" -n "fit, one thread" "$fit -w 0 $in /dev/null" \
    -n "floor" "$floor $in /dev/null" -n "convert -resize" "convert $in -resize 533x400 ppm:/dev/null"
  timing "speed_${p}_tmpfs" --warmup 3 --min-runs 20 \
    -n "pxv -f" "$pxv -f -P $in $work/e.ppm" \
    -n "fit" "$fit $in $work/a.ppm" -n "fit, one thread" "$fit -w 0 $in $work/b.ppm" \
    -n "floor" "$floor $in $work/c.ppm" -n "convert -resize" "convert $in -resize 533x400 $work/d.ppm"
done
timing startup --warmup 50 --min-runs 1000 -i \
  -n "jpeg_nothing" "$nothing" -n "pxv -?" "$pxv -?" -n "fit_jpeg (usage)" "$fit"

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak resident KiB, photo: pxv -f $(peak_kib "$pxv" -f -P "$work/photo.jpg" /dev/null), fit $(peak_kib "$fit" "$work/photo.jpg" /dev/null), one thread $(peak_kib "$fit" -w 0 "$work/photo.jpg" /dev/null), floor $(peak_kib "$floor" "$work/photo.jpg" /dev/null)" \
  | tee "$results/memory.txt"
echo

python3 - "$results" <<'PY' | tee "$results/fit_bench.md"
import json, os, sys
results = sys.argv[1]
def times(name):
    data = json.load(open(os.path.join(results, name + ".json")))["results"]
    return {r["command"]: (r["median"] * 1000, r["min"] * 1000) for r in data}
def cell(t):
    return f"{t[0]:.1f} ({t[1]:.1f})"
print("Medians, and the fastest run in brackets (ms):\n")
print("| photo, output | pxv -f | fit_jpeg | fit, one thread | floor | convert -resize | pxv -f / floor | pxv -f / convert |")
print("|---|---|---|---|---|---|---|---|")
for p in ("photo", "mosaic"):
    for out in ("null", "tmpfs"):
        m = times(f"speed_{p}_{out}")
        px, f, one = m["pxv -f"], m["fit"], m["fit, one thread"]
        fl, cv = m["floor"], m["convert -resize"]
        r1, r2 = px[0] / fl[0], px[0] / cv[0]
        print(f"| {p}, {'/dev/null' if out == 'null' else 'tmpfs'} | {cell(px)} | {cell(f)} | {cell(one)} | {cell(fl)} "
              f"| {cell(cv)} | {r1:.2f} ({'met' if r1 <= 0.5 else 'missed'}) "
              f"| {r2:.3f} ({'met' if r2 <= 0.1 else 'missed'}) |")
m = times("startup")
print()
print("| start-up | median ms | ratio to jpeg_nothing |\n|---|---|---|")
for name, t in m.items():
    print(f"| {name} | {t[0]:.2f} | {t[0] / m['jpeg_nothing'][0]:.2f} |")
PY
