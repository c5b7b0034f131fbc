#!/usr/bin/env bash
# GIF and Targa input speed, on demand: pxc against ImageMagick's convert and
# a netpbm pipeline (giftopnm | pnmtojpeg, tgatoppm | pnmtojpeg), all at
# quality 75, on a real photograph enlarged to 3840x2400 and stored as a
# 256-colour GIF (interlaced and not) and as a bottom-up run-length Targa
# file. Installs its own tools; figures go to bench/results/.
#
#   bash bench/reader_bench.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-5}

. bench/bench_setup.sh
bench_setup pxc
convert=/usr/bin/convert
python=/usr/bin/python3
pxc=build-bench/encoder/pxc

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
ls -l "$gif" "$gif_interlaced" "$tga" | awk '{print $5, $9}'

out=$results/reader_bench
mkdir -p "$out"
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
