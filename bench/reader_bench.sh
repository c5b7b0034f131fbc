#!/usr/bin/env bash
# Input speed, on demand, in two parts, all at quality 75:
#
# 1. pxc from each kind of input against pxc from a P6 file of the same
#    pixels, in one hyperfine run each: a 3840x2400 photograph as a
#    bottom-up run-length Targa file, as FAL data, as PNG, and quantized to
#    256 colours as a GIF (against a P6 of the GIF's pixels) and as a
#    MAG file of those 256 colours; and a 640x400 photograph in 16 colours
#    as a MAG file (against a P6 of its pixels). Targets: Targa 1.2x, FAL,
#    GIF and MAG 1.3x.
# 2. pxc against ImageMagick's convert and a netpbm pipeline (giftopnm |
#    pnmtojpeg, tgatoppm | pnmtojpeg) on the GIF (interlaced and not) and
#    the Targa file.
# 3. pxv reading the same files: each into PPM against ImageMagick's
#    convert doing the same; the MAG file into PNG (exact) against pxv from
#    a P6 of its pixels; and the quantizer on rows: pxv -G from a P6 of a
#    JPEG's pixels against pxv -G from that JPEG (libjpeg's quantizer
#    inside the decoding), and from the GIF (its own 256 colours kept).
#
# Installs its own tools; figures go to bench/results/.
#
#   bash bench/reader_bench.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-5}

. bench/bench_setup.sh
bench_setup pxc pxv make_mag
convert=/usr/bin/convert
python=/usr/bin/python3
pxc=build-bench/encoder/pxc
pxv=build-bench/viewer/pxv

data=bench/data
results=bench/results
mkdir -p "$data" "$results"
photo=$data/photo_3840x2400.ppm
bench_photo "$photo"
gif=$data/reader_photo.gif
gif_interlaced=$data/reader_photo_interlaced.gif
tga=$data/reader_photo_rle.tga
[ -f "$gif" ] || $convert "$photo" -colors 256 -interlace None "$gif"
[ -f "$gif_interlaced" ] || $convert "$gif" -interlace GIF "$gif_interlaced"
# netpbm stores rows bottom first and run-length codes them by default.
[ -f "$tga" ] || ppmtotga -rgb < "$photo" > "$tga"
gif_pixels=$data/reader_photo_gif.ppm
[ -f "$gif_pixels" ] || giftopnm "$gif" > "$gif_pixels" 2>/dev/null
fal=$data/reader_photo.rgb
if [ ! -f "$fal" ]; then
  tail -c $((3840 * 2400 * 3)) "$photo" > "$fal"
  printf 'F_ALL(V1.00)\r\n 3840  2400     0     0\r\n   1.00   255   255   255   0\r\n' \
    > "${fal%.rgb}.fal"
fi
png=$data/reader_photo.png
[ -f "$png" ] || $convert "$photo" "$png"
mag256=$data/reader_photo_256.mag
[ -f "$mag256" ] || build-bench/bench/make_mag "$gif_pixels" "$mag256"
mag_pixels=$data/reader_photo_640_16.ppm
mag=$data/reader_photo_640_16.mag
[ -f "$mag_pixels" ] || $convert "$photo" -resize 640x400! -colors 16 -depth 8 "ppm:$mag_pixels"
[ -f "$mag" ] || build-bench/bench/make_mag "$mag_pixels" "$mag"
ls -l "$gif" "$gif_interlaced" "$tga" "$fal" "$png" "$mag256" "$mag" | awk '{print $5, $9}'

out=$results/reader_bench
mkdir -p "$out"

# ratio NAME P6 [pxc options] INPUT: pxc from INPUT against pxc from P6.
ratio() {
  local name=$1 p6=$2
  shift 2
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$out/ratio_$name.json" \
    -n "P6" "$pxc $p6 $out/p6.jpg" -n "$name" "$pxc $* $out/$name.jpg" >/dev/null
  $python - "$out/ratio_$name.json" "$name" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
name = sys.argv[2]
print(f"{name:28s} {r[name] * 1000:7.1f} ms   P6 {r['P6'] * 1000:7.1f} ms   {r[name] / r['P6']:5.2f} x")
PY
}
echo "== pxc from each input / pxc from a P6 of the same pixels (medians of $runs runs)"
ratio targa_bottom_up_rle "$photo" -T "$tga"
ratio fal "$photo" -F "$fal"
ratio png "$photo" "$png"
ratio gif "$gif_pixels" "$gif"
ratio gif_interlaced "$gif_pixels" "$gif_interlaced"
ratio mag_256_colours "$gif_pixels" "$mag256"
ratio mag_640x400 "$mag_pixels" "$mag"
# bench NAME INPUT [pxc options]
bench() {
  local name=$1 input=$2
  shift 2
  echo "== $name: $input ($runs runs each)"
  local from=giftopnm
  [ "${input##*.}" = tga ] && from=tgatoppm
  hyperfine --warmup 1 --runs "$runs" --export-json "$out/$name.json" \
    --export-markdown "$out/$name.md" \
    -n "pxc" "$pxc $* $input $out/pxc.jpg >/dev/null" \
    -n "convert (1 thread)" "MAGICK_THREAD_LIMIT=1 $convert $input -quality 75 $out/magick.jpg" \
    -n "convert" "$convert $input -quality 75 $out/magick.jpg" \
    -n "$from | pnmtojpeg" "$from $input 2>/dev/null | pnmtojpeg --quality=75 > $out/netpbm.jpg"
  $python - "$out/$name.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
p = r["pxc"]
for name, t in r.items():
    print(f"{name:22s} {t * 1000:8.1f} ms   {t / p:5.2f} x pxc")
PY
}

bench gif "$gif"
bench gif_interlaced "$gif_interlaced"
bench targa_bottom_up_rle "$tga" -T

# pxv NAME "COMMAND" PEER_NAME "PEER COMMAND": medians, and the ratio.
pxv_against() {
  local name=$1 command=$2 peer=$3 peer_command=$4
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$out/pxv_$name.json" \
    -n "$name" "$command" -n "$peer" "$peer_command" >/dev/null
  $python - "$out/pxv_$name.json" "$name" "$peer" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
name, peer = sys.argv[2], sys.argv[3]
print(f"{name:26s} {r[name] * 1000:7.1f} ms   {peer:22s} {r[peer] * 1000:7.1f} ms   {r[name] / r[peer]:5.2f} x")
PY
}
jpeg=$data/reader_photo.jpg
[ -f "$jpeg" ] || $pxc "$photo" "$jpeg" >/dev/null
jpeg_pixels=$data/reader_photo_jpeg.ppm
[ -f "$jpeg_pixels" ] || $pxv -P "$jpeg" "$jpeg_pixels" >/dev/null
echo "== pxv from each input (medians of $runs runs)"
pxv_against gif_to_ppm "$pxv -P $gif $out/v.ppm" "convert" "$convert $gif $out/m.ppm"
pxv_against png_to_ppm "$pxv -P $png $out/v.ppm" "convert" "$convert $png $out/m.ppm"
pxv_against targa_to_ppm "$pxv -P $tga $out/v.ppm" "convert" "$convert $tga $out/m.ppm"
pxv_against mag_to_png "$pxv -N $mag $out/v.png" "pxv -N from P6" "$pxv -N $mag_pixels $out/p.png"
pxv_against ppm_to_gif "$pxv -G $jpeg_pixels $out/v.gif" "pxv -G from the JPEG" \
  "$pxv -G $jpeg $out/j.gif"
pxv_against gif_to_gif "$pxv -G $gif $out/v.gif" "pxv -G from the JPEG" "$pxv -G $jpeg $out/j.gif"
