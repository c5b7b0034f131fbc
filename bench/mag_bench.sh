#!/usr/bin/env bash
# MAG output, on demand: pxv -M against pxv -G -q 16 and ImageMagick's
# `convert -dither FloydSteinberg -colors 16` on the 640x400 photos that
# python3-skimage ships and on flat-colour artwork. For each picture:
#   - the quality of the 16-colour result against the plain decode (pxv -P):
#     PSNR raw and after a 3x3 box on both (the local means, what the eye
#     sees of a dither); ImageMagick quantizes the plain decode's pixels;
#   - the size of the MAG file against a GIF and a PNG of the same pixels
#     (mag_palette_probe -s, the project's own GIF writer and libpng at
#     level 9);
#   - the time of each (hyperfine, medians), pxv and convert from the JPEG.
# MAG files are read back with tools/mag_to_ppm (the project's decoder;
# Debian packages no other MAG decoder). Figures go to bench/results/.
#
#   bash bench/mag_bench.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-10}

. bench/bench_setup.sh
bench_setup pxv mag_to_ppm mag_palette_probe
convert=/usr/bin/convert
python=/usr/bin/python3
pxv=build-bench/viewer/pxv
to_ppm=build-bench/tools/mag_to_ppm
probe=build-bench/tools/mag_palette_probe

data=bench/data/mag
results=bench/results/mag
mkdir -p "$data" "$results"

# The pictures, 640x400 JPEGs at quality 90, 4:2:0.
skdata=$(dirname "$(dpkg -L python3-skimage | grep -m1 '/skimage/data/astronaut.png$')")
photos=(astronaut chelsea coffee rocket motorcycle_left motorcycle_right retina
        hubble_deep_field ihc color)
for name in "${photos[@]}"; do
  [ -f "$data/$name.jpg" ] && continue
  src=$(ls "$skdata/$name".* | head -1)
  $convert "$src" -resize 640x400^ -gravity center -extent 640x400 -quality 90 \
    -sampling-factor 2x2 "$data/$name.jpg" 2>/dev/null
done
# Flat-colour artwork: the skimage logo on white, and shapes in a few flat
# colours, both at quality 95, 4:4:4 (artwork keeps its edges).
if [ ! -f "$data/logo.jpg" ]; then
  $convert "$skdata/logo.png" -background white -alpha remove -resize 640x400 -gravity center \
    -extent 640x400 -quality 95 -sampling-factor 1x1 "$data/logo.jpg"
  $convert -size 640x400 xc:'#f0e8d0' -fill '#203080' -draw 'rectangle 40,40 300,200' \
    -fill '#c02020' -draw 'circle 450,150 450,60' -fill '#208040' \
    -draw 'polygon 80,360 300,240 520,370' -fill '#f0c000' -draw 'rectangle 360,260 600,340' \
    -quality 95 -sampling-factor 1x1 "$data/shapes.jpg"
fi
artwork=(logo shapes)

out=$results/quality.txt
: >"$out"
measure() {  # name, then pictures to measure against the plain decode
  $python - "$@" <<'PY' | tee -a "$out"
import sys
import numpy as np
from PIL import Image
def load(p): return np.asarray(Image.open(p).convert('RGB')).astype(np.float64)
def box(a):
    h, w, _ = a.shape
    pad = np.pad(a, ((1, 1), (1, 1), (0, 0)))
    ones = np.pad(np.ones((h, w, 1)), ((1, 1), (1, 1), (0, 0)))
    s = sum(pad[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3))
    n = sum(ones[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3))
    return np.floor(s / n + 0.5)  # edges: the mean of what is inside
def psnr(a, b):
    m = ((a - b) ** 2).mean()
    return 99.0 if m == 0 else 10 * np.log10(255 * 255 / m)
name, ref = sys.argv[1], load(sys.argv[2])
rb = box(ref)
cols = []
for label, path in zip(sys.argv[3::2], sys.argv[4::2]):
    t = load(path)
    cols.append("%s %5.2f/%5.2f" % (label, psnr(t, ref), psnr(box(t), rb)))
print("%-18s %s" % (name, "   ".join(cols)))
PY
}

echo "== quality: PSNR raw/3x3-box in dB against the plain decode" | tee -a "$out"
for name in "${photos[@]}" "${artwork[@]}"; do
  jpg=$data/$name.jpg w=$results/$name
  $pxv -P "$jpg" "$w.ref.ppm" >/dev/null 2>&1
  $pxv -M "$jpg" "$w.mag" >/dev/null 2>&1
  $to_ppm "$w.mag" "$w.mag.ppm"
  $pxv -M -D "$jpg" "$w.D.mag" >/dev/null 2>&1
  $to_ppm "$w.D.mag" "$w.D.mag.ppm"
  $pxv -P -q 16 "$jpg" "$w.q16.ppm" >/dev/null 2>&1
  $convert "$w.ref.ppm" -dither FloydSteinberg -colors 16 "$w.im.png"
  measure "$name" "$w.ref.ppm" "-M" "$w.mag.ppm" "-M -D" "$w.D.mag.ppm" \
    "convert" "$w.im.png" "-G -q 16" "$w.q16.ppm"
done

echo "== size: the MAG file and a GIF and a PNG of the same pixels (bytes)" | tee -a "$out"
for name in "${photos[@]}" "${artwork[@]}"; do
  for kind in "" .D; do
    w=$results/$name$kind
    sizes=$($probe -s "$w.mag.ppm" | head -1 | sed -E 's/.*MAG +([0-9]+).*GIF +([0-9]+) +PNG +([0-9]+).*/\1 \2 \3/')
    read -r mag_probe gif png <<<"$sizes"
    printf '%-18s %-6s MAG %7d (as written by pxv %7d)  GIF %7d  PNG %7d\n' "$name" \
      "${kind:+-D}" "$mag_probe" "$(stat -c %s "$w.mag")" "$gif" "$png" | tee -a "$out"
  done
done

echo "== time ($runs runs each, medians)" | tee -a "$out"
for name in chelsea motorcycle_left logo; do
  jpg=$data/$name.jpg
  hyperfine --warmup 2 --runs "$runs" --export-json "$results/time_$name.json" \
    -n "pxv -M" "$pxv -M $jpg $results/t.mag >/dev/null" \
    -n "pxv -M -D" "$pxv -M -D $jpg $results/t.mag >/dev/null" \
    -n "pxv -G -q 16" "$pxv -G -q 16 $jpg $results/t.gif >/dev/null" \
    -n "convert -colors 16" "$convert $jpg -dither FloydSteinberg -colors 16 $results/t.gif" \
    >/dev/null
  $python - "$results/time_$name.json" "$name" <<'PY' | tee -a "$out"
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
base = r["pxv -M"]
print("%-18s " % sys.argv[2] + "   ".join("%s %.1f ms (%.2fx)" % (k, v * 1e3, v / base) for k, v in r.items()))
PY
done
echo "figures in $out"
