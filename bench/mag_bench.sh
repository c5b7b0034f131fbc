#!/usr/bin/env bash
# MAG output, on demand (never in CI): pxv -M against the tools that hold
# a picture to 16 colours, `pngquant --posterize 4 16` (on the PC-9801's
# 4-bit levels, as pxv) and ImageMagick's `convert -dither FloydSteinberg
# -colors 16` (a free palette), and against libjpeg's one-pass 256-colour
# decode for time.
#
#   quality   on 16 photographs at 640x400, quality 90 JPEGs, 4:2:0: the
#             photos python3-skimage ships, one from python-matplotlib-data,
#             and crops of the larger skimage photos at their own scale.
#             Against the plain decode (pxv -P; pngquant and convert map
#             its pixels): PSNR raw and after a 3x3 box on both (the local
#             means, what the eye sees of a dither), SSIM (skimage, 7x7
#             windows, the mean over R, G and B), the palette's different
#             and used colours; medians, and the photos where pxv -M's box
#             PSNR is below pngquant's. Also pxv -M -q 256 (BENCH_BASELINE
#             =DIR adds DIR/pxv's, say an earlier build, for both).
#   artwork   eight flat colours on 4-bit levels through quality 92 JPEGs at
#             4:4:4 and 4:2:0: the share of the pixels 2, 3 and 4 pixels or
#             more inside a flat area that come out as the art's colour.
#   size      the MAG file against a GIF and a PNG of the same pixels.
#   time      hyperfine, the commands side by side, medians: pxv -M and
#             pxv -M -q 256 against `floor_decoder -q 256` (libjpeg's decode
#             with its one-pass 256-colour mapping) and pngquant (from a PNG
#             of the decode), at 640x400 and 3840x2400 (the benchmark
#             photograph, bench/bench_setup.sh), to a file in tmpfs and to
#             /dev/null; beside them pxv -A -n, the 16-colour screen that
#             shows the same colours (PC98_SCREEN=none), against pxv -M.
#
# MAG files are read back with tools/mag_to_ppm (the project's decoder;
# Debian packages no other MAG decoder). Figures go to bench/results/mag/.
#
#   bash bench/mag_bench.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-20}

. bench/bench_setup.sh
bench_setup pxv mag_to_ppm mag_palette_probe floor_decoder
bash scripts/install_deps.sh build pngquant python-matplotlib-data >/dev/null
convert=/usr/bin/convert
python=/usr/bin/python3
pxv=$top/build-bench/viewer/pxv
to_ppm=$top/build-bench/tools/mag_to_ppm
probe=$top/build-bench/tools/mag_palette_probe
floor=$top/build-bench/bench/floor_decoder
baseline=${BENCH_BASELINE:+$(cd "$BENCH_BASELINE" && pwd)/pxv}

data=bench/data/mag
results=$top/bench/results/mag
mkdir -p "$data" "$results"
rm -f "$results"/*.json

# --- The photographs ----------------------------------------------------------

skdata=$(dirname "$(dpkg -L python3-skimage | grep -m1 '/skimage/data/astronaut.png$')")
mpldata=$(dirname "$(dpkg -L python-matplotlib-data | grep -m1 '/grace_hopper.jpg$')")
# name, source, and how it becomes 640x400: "fill" scales and crops the
# middle, WxH+X+Y crops at the photo's own scale.
photo_list="
astronaut         $skdata/astronaut.png          fill
chelsea           $skdata/chelsea.png            fill
coffee            $skdata/coffee.png             fill
rocket            $skdata/rocket.jpg             fill
motorcycle_left   $skdata/motorcycle_left.png    fill
motorcycle_right  $skdata/motorcycle_right.png   fill
retina            $skdata/retina.jpg             fill
hubble_deep_field $skdata/hubble_deep_field.jpg  fill
ihc               $skdata/ihc.png                fill
camera            $skdata/camera.png             fill
coins             $skdata/coins.png              fill
grace_hopper      $mpldata/grace_hopper.jpg      fill
retina_vessels    $skdata/retina.jpg             640x400+640+300
hubble_crop       $skdata/hubble_deep_field.jpg  640x400+200+300
motorcycle_crop   $skdata/motorcycle_left.png    640x400+50+50
astronaut_crop    $skdata/astronaut.png          512x320+0+40
"
photos=()
while read -r name src how; do
  [ -n "$name" ] || continue
  photos+=("$name")
  [ -f "$data/$name.jpg" ] && continue
  if [ "$how" = fill ]; then
    shape=(-resize 640x400^ -gravity center -extent 640x400)
  else
    shape=(-crop "$how" +repage -resize '640x400!')
  fi
  # one of the photos carries malformed XMP, hence the quiet convert
  $convert "$src" "${shape[@]}" -quality 90 -sampling-factor 2x2 "$data/$name.jpg" 2>/dev/null
done <<<"$photo_list"

# --- Quality ------------------------------------------------------------------

out=$results/quality.txt
: >"$out"
lines=$results/quality_runs.txt
: >"$lines"
for name in "${photos[@]}"; do
  jpg=$data/$name.jpg w=$results/$name
  $pxv -P "$jpg" "$w.ref.ppm" >/dev/null 2>&1
  $convert "$w.ref.ppm" "$w.ref.png"
  $pxv -M "$jpg" "$w.mag" >/dev/null 2>&1
  $to_ppm "$w.mag" "$w.mag.ppm"
  $pxv -M -q 256 "$jpg" "$w.256.mag" >/dev/null 2>&1
  $to_ppm "$w.256.mag" "$w.256.ppm"
  pngquant --posterize 4 16 --force "$w.ref.png" -o "$w.pq.png"
  $convert "$w.ref.ppm" -dither FloydSteinberg -colors 16 "$w.im.png"
  row="$name $w.ref.ppm pxv_-M $w.mag.ppm pngquant $w.pq.png convert $w.im.png pxv_-M_-q_256 $w.256.ppm"
  if [ -n "$baseline" ]; then
    "$baseline" -M "$jpg" "$w.base.mag" >/dev/null 2>&1
    $to_ppm "$w.base.mag" "$w.base.ppm"
    "$baseline" -M -q 256 "$jpg" "$w.base256.mag" >/dev/null 2>&1
    $to_ppm "$w.base256.mag" "$w.base256.ppm"
    row="$row baseline_-M $w.base.ppm baseline_-q_256 $w.base256.ppm"
  fi
  echo "$row" >>"$lines"
done
$python - "$lines" <<'PY' | tee -a "$out"
import sys
import numpy as np
from PIL import Image
from skimage.metrics import structural_similarity

def load(p): return np.asarray(Image.open(p).convert('RGB')).astype(np.float64)
def box(a):  # the 3x3 mean; at the edges the mean of what is inside
    h, w, _ = a.shape
    pad = np.pad(a, ((1, 1), (1, 1), (0, 0)))
    ones = np.pad(np.ones((h, w, 1)), ((1, 1), (1, 1), (0, 0)))
    s = sum(pad[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3))
    n = sum(ones[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3))
    return np.floor(s / n + 0.5)
def psnr(a, b):
    m = ((a - b) ** 2).mean()
    return 99.0 if m == 0 else 10 * np.log10(255 * 255 / m)

table, labels = {}, []
print("== quality: PSNR raw / 3x3 box (dB), SSIM, colours used, against the plain decode")
for line in open(sys.argv[1]):
    f = line.split()
    name, ref = f[0], load(f[1])
    ref_box = box(ref)
    cells = []
    for label, path in zip(f[2::2], f[3::2]):
        if label not in labels: labels.append(label)
        t = load(path)
        used = len({tuple(c) for c in t.reshape(-1, 3).astype(int)})
        r = (psnr(t, ref), psnr(box(t), ref_box),
             structural_similarity(ref, t, channel_axis=2, data_range=255), used)
        table.setdefault(label, []).append(r)
        cells.append("%s %.2f/%.2f/%.3f/%d" % (label, *r))
    print("%-18s %s" % (name, "  ".join(cells)))
print()
print("| photos | raw PSNR | 3x3-box PSNR | SSIM |")
print("|---|---|---|---|")
for label in labels:
    m = np.median(np.array(table[label])[:, :3], axis=0)
    print("| %s (median) | %.2f | %.2f | %.3f |" % (label.replace('_', ' '), *m))
a, b = np.array(table["pxv_-M"]), np.array(table["pngquant"])
d = np.median(a[:, :3], axis=0) - np.median(b[:, :3], axis=0)
print()
print("pxv -M - pngquant (medians): raw %+.2f dB, box %+.2f dB, SSIM %+.3f" % tuple(d))
print("photos where pxv -M's box PSNR is below pngquant's: %d of %d" % ((a[:, 1] < b[:, 1]).sum(), len(a)))
print("targets: raw >= +0: %s; SSIM >= +0: %s; box >= +1.5: %s; box below on at most one photo: %s" % (
    d[0] >= 0, d[2] >= 0, d[1] >= 1.5, (a[:, 1] < b[:, 1]).sum() <= 1))
print("pxv -M palettes with fewer than 16 colours used: %d" % (a[:, 3] < 16).sum())
for new, old in (("pxv_-M_-q_256", "baseline_-q_256"),):
    if old in table:
        x, y = np.array(table[new]), np.array(table[old])
        print("-q 256 against the baseline, medians: raw %+.2f dB, box %+.2f dB, SSIM %+.3f" %
              tuple(np.median(x[:, :3], axis=0) - np.median(y[:, :3], axis=0)))
PY

# --- Flat-colour artwork ------------------------------------------------------

art=$results/art
$convert -size 640x400 xc:'#eeddcc' +antialias -fill '#223388' -draw 'rectangle 40,40 300,200' \
  -fill '#cc2222' -draw 'circle 450,150 450,60' -fill '#228844' \
  -draw 'polygon 80,360 300,240 520,370' -fill '#ffcc00' -draw 'rectangle 360,260 600,340' \
  -fill '#000000' -draw 'rectangle 10,10 630,20' -fill '#ffffff' -draw 'ellipse 200,300 60,30 0,360' \
  -fill '#8844aa' -draw 'rectangle 560,30 620,230' "$art.png"
for s in 1x1 2x2; do
  $convert "$art.png" -quality 92 -sampling-factor $s "$art.$s.jpg"
  $pxv -M "$art.$s.jpg" "$art.$s.mag" >/dev/null 2>&1
  $to_ppm "$art.$s.mag" "$art.$s.mag.ppm"
done
$python - "$art" <<'PY' | tee -a "$out"
import sys
import numpy as np
from PIL import Image
from scipy.ndimage import minimum_filter, maximum_filter
art = sys.argv[1]
a = np.asarray(Image.open(art + '.png').convert('RGB')).astype(int)
key = a[..., 0] * 65536 + a[..., 1] * 256 + a[..., 2]
print("== artwork: %d colours; pixels of the art's colour in its flat areas" % len(np.unique(key)))
for s, what in (("1x1", "4:4:4"), ("2x2", "4:2:0")):
    got = np.asarray(Image.open('%s.%s.mag.ppm' % (art, s)).convert('RGB')).astype(int)
    exact = (got == a).all(axis=2)
    cells = []
    for r in (2, 3, 4):
        flat = minimum_filter(key, 2 * r + 1) == maximum_filter(key, 2 * r + 1)
        cells.append("%d px in: %.2f %%" % (r, 100 * exact[flat].mean()))
    print("quality 92, %s: %s; whole picture %.2f %%" % (what, ", ".join(cells), 100 * exact.mean()))
PY

# --- Size ---------------------------------------------------------------------

echo "== size: the MAG file and a GIF and a PNG of the same pixels (bytes)" | tee -a "$out"
for name in "${photos[@]}"; do
  w=$results/$name
  sizes=$($probe -s "$w.mag.ppm" | head -1 | sed -E 's/.*MAG +([0-9]+).*GIF +([0-9]+) +PNG +([0-9]+).*/\1 \2 \3/')
  read -r _ gif png <<<"$sizes"
  printf '%-18s MAG %7d  GIF %7d  PNG %7d\n' "$name" "$(stat -c %s "$w.mag")" "$gif" "$png" | tee -a "$out"
done

# --- Time ---------------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/mag-bench.XXXXXX")
[ -d /dev/shm ] && [ -w /dev/shm ] && { rmdir "$work"; work=$(mktemp -d /dev/shm/mag-bench.XXXXXX); }
trap 'rm -rf "$work"' EXIT
bench_photo "$work/p3840x2400.ppm"
$convert "$work/p3840x2400.ppm" -resize '640x400!' "ppm:$work/p640x400.ppm"
export PC98_SCREEN=none
for size in 640x400 3840x2400; do
  p=$work/p$size
  pnmtojpeg --quality=90 --sample=2x2,1x1,1x1 "$p.ppm" >"$p.jpg"
  $pxv -P "$p.jpg" "$p.ref.ppm" >/dev/null
  $convert "$p.ref.ppm" "$p.png"
  for to in file null; do
    o=$work/out
    [ $to = null ] && o=/dev/null
    hyperfine -N --warmup 3 --runs "$runs" --style basic --export-json "$results/time_${size}_$to.json" \
      -n "floor -q 256" "$floor -q 256 $p.jpg" \
      -n "pxv -M" "$pxv -M $p.jpg $o.mag" \
      -n "pxv -M -q 256" "$pxv -M -q 256 $p.jpg $o.mag" \
      -n "pxv -A" "$pxv -A -n $p.jpg" \
      -n "pngquant" "pngquant --posterize 4 16 --force $p.png -o $work/out.png" \
      >"$results/time_${size}_$to.log" 2>&1
  done
done
$python - "$results" <<'PY' | tee -a "$out"
import json, os, sys
results = sys.argv[1]
print("== time (medians, ms; output to a file in tmpfs / to /dev/null)")
print("| size | floor -q 256 | pxv -M | pxv -M -q 256 | pngquant | -M / floor | -M / pngquant | -M -q 256 / floor | pxv -A | -A / -M |")
print("|---|---|---|---|---|---|---|---|---|---|")
for size in ("640x400", "3840x2400"):
    for to in ("file", "null"):
        r = {x["command"]: x["median"] * 1e3 for x in
             json.load(open(os.path.join(results, "time_%s_%s.json" % (size, to))))["results"]}
        f, m, q, p = r["floor -q 256"], r["pxv -M"], r["pxv -M -q 256"], r["pngquant"]
        a = r["pxv -A"]
        print("| %s, %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f | %.1f | %.2f |" % (
            size, to, f, m, q, p, m / f, m / p, q / f, a, a / m))
print("targets: -M at 640x400 <= 3x the floor and <= 0.35x pngquant; at 3840x2400 <= 2x; -M -q 256 <= 4x")
PY
echo "figures in $out"
