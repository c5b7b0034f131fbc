#!/usr/bin/env bash
# GIF output speed, on demand: pxv -G against ImageMagick's JPEG->GIF on the
# same large photograph, then the LZW compressor alone on that photograph's
# index rows. Installs its own tools; figures go to bench/results/.
#
#   bash bench/gif_bench.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-5}

. bench/bench_setup.sh
bench_setup pxv lzw_bench
convert=/usr/bin/convert
python=/usr/bin/python3
pxv=build-bench/viewer/pxv

data=bench/data
results=bench/results
mkdir -p "$data" "$results"
photo=$data/photo_3840x2400.jpg
if [ ! -f "$photo" ]; then
  bench_photo "$data/photo_3840x2400.ppm"
  $convert "$data/photo_3840x2400.ppm" -quality 90 -sampling-factor 2x2 "$photo"
fi

echo "== pxv -G against ImageMagick on $photo ($runs runs each)"
hyperfine --warmup 1 --runs "$runs" --export-json "$results/gif_bench.json" \
  --export-markdown "$results/gif_bench.md" \
  -n "pxv -G" "$pxv -G $photo $results/pxv.gif >/dev/null" \
  -n "convert (1 thread)" "MAGICK_THREAD_LIMIT=1 $convert $photo $results/magick.gif" \
  -n "convert" "$convert $photo $results/magick.gif"
$python - "$results/gif_bench.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
p = r["pxv -G"]
for name, t in r.items():
    print(f"{name:20s} {t * 1000:8.1f} ms   {t / p:5.2f} x pxv -G")
PY
ls -l "$results/pxv.gif" "$results/magick.gif" | awk '{print $5, $9}'

echo "== the LZW compressor alone"
build-bench/bench/lzw_bench "$photo" | tee "$results/lzw_bench.txt"
build-bench/bench/lzw_bench -g "$photo" | tee -a "$results/lzw_bench.txt"
