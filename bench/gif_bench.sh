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

bash scripts/install_deps.sh build
need=()
for p in hyperfine imagemagick python3-skimage python3-pil; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing: ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
convert=/usr/bin/convert
python=/usr/bin/python3

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPC98_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j4 --target pxv lzw_bench >/dev/null
pxv=build-bench/viewer/pxv

data=bench/data
results=bench/results
mkdir -p "$data" "$results"
photo=$data/astronaut_3840x2400.jpg
if [ ! -f "$photo" ]; then
  # A real photograph from scikit-image, enlarged and cropped to fill.
  $python -c "import sys; from skimage import data; from PIL import Image; Image.fromarray(data.astronaut()).save(sys.argv[1])" "$data/astronaut.png"
  $convert "$data/astronaut.png" -resize 3840x2400^ -gravity center -extent 3840x2400 \
    -quality 90 -sampling-factor 2x2 "$photo"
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
