#!/usr/bin/env bash
# Encode benchmark, on demand: pxc on a large P6 photograph against
# netpbm's pnmtojpeg, ImageMagick's convert, and jpeg_floor (the same pixels
# handed to libjpeg directly, the least any encoder on this library needs),
# each at quality 75, with and without optimised Huffman tables.
#
#   bash bench/encode_bench.sh [runs]      (default 30 runs per command)
#
# Installs its own tools, builds a release build in build/, and keeps the
# photograph in bench/data/ and the raw figures in bench/results/.
# Targets: pxc at most 1.1x the floor and below both peers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-30}

bash scripts/install_deps.sh build
tools=(hyperfine netpbm imagemagick python3-skimage)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPC98_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target pxc jpeg_floor >/dev/null

data=bench/data
results=bench/results
mkdir -p "$data" "$results"
photo=$data/photo.ppm
if [ ! -s "$photo" ]; then
  # A real photograph (scikit-image's sample "coffee", 600x400), enlarged
  # to 3840x2400 so that one run takes long enough to time.
  /usr/bin/python3 - "$data/coffee.ppm" <<'PY'
import sys
import skimage.data
image = skimage.data.coffee()
height, width, _ = image.shape
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (width, height))
    f.write(image.astype("uint8").tobytes())
PY
  /usr/bin/convert "$data/coffee.ppm" -filter Lanczos -resize '3840x2400!' -depth 8 "$photo"
fi

out=$results/out
mkdir -p "$out"
for optimize in off on; do
  if [ $optimize = on ]; then o=-o; netpbm_o=--optimize; im_o=true; else o=; netpbm_o=; im_o=false; fi
  # Started without a shell; pnmtojpeg's JPEG goes to hyperfine's null
  # output rather than a file, which if anything favours it.
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$results/encode_$optimize.json" \
    -n floor "build/bench/jpeg_floor $o -Q 75 $photo $out/floor.jpg" \
    -n pxc "build/encoder/pxc $o -Q 75 $photo $out/pxc.jpg" \
    -n pnmtojpeg "pnmtojpeg --quality=75 $netpbm_o $photo" \
    -n convert "convert $photo -quality 75 -sampling-factor 2x2 -define jpeg:optimize-coding=$im_o $out/convert.jpg" \
    >/dev/null
done

/usr/bin/python3 - "$results" "$runs" <<'PY'
import json, sys
results, runs = sys.argv[1], sys.argv[2]
failed = False
print("encode of a 3840x2400 P6 photograph at quality 75 (medians of %s runs)" % runs)
for optimize in ("off", "on"):
    rows = {r["command"]: r["median"] * 1000 for r in json.load(open("%s/encode_%s.json" % (results, optimize)))["results"]}
    print("\noptimised Huffman tables %s:" % optimize)
    for name in ("floor", "pxc", "pnmtojpeg", "convert"):
        print("  %-10s %8.1f ms  %5.2fx floor" % (name, rows[name], rows[name] / rows["floor"]))
    pxc = rows["pxc"]
    ok = pxc <= 1.1 * rows["floor"] and pxc < rows["pnmtojpeg"] and pxc < rows["convert"]
    print("  pxc / pnmtojpeg %.2f, pxc / convert %.2f: %s" % (
        pxc / rows["pnmtojpeg"], pxc / rows["convert"], "within the targets" if ok else "OFF TARGET"))
    failed |= not ok
sys.exit(1 if failed else 0)
PY
