#!/usr/bin/env bash
# Decode benchmark, run on demand (not in CI). Times side by side, on a
# large photograph at 4:2:0, at 4:4:4 and in grayscale:
#   pxv -P (fast path), pxv -P -K (high quality), the floor (bench/
#   floor_decoder.cc: libjpeg's own inverse DCT and colour conversion,
#   same PPM), netpbm's jpegtopnm and ImageMagick's convert (one thread);
# prints each median and its ratio to the floor, and checks that pxv's peak
# memory does not grow with the image's height.
#
#   bash bench/decode_bench.sh [photo]
#   BENCH_PROFILE=1 bash bench/decode_bench.sh    (adds a perf profile)
#
# Without an argument the photograph is made from the photos that ship with
# python3-skimage, nine of them tiled into 3840x2400; with one, that image
# (anything ImageMagick reads) is scaled and cropped to 3840x2400.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

. bench/bench_setup.sh
bench_setup pxv floor_decoder
pxv=$top/build-bench/viewer/pxv
floor=$top/build-bench/bench/floor_decoder

work=$(mktemp -d "${TMPDIR:-/tmp}/pxv-bench.XXXXXX")
[ -d /dev/shm ] && [ -w /dev/shm ] && { rmdir "$work"; work=$(mktemp -d /dev/shm/pxv-bench.XXXXXX); }
trap 'rm -rf "$work"' EXIT

# The photograph.
W=3840 H=2400
if [ $# -ge 1 ]; then
  convert "$1" -resize "${W}x${H}^" -gravity center -extent "${W}x${H}" "$work/photo.png"
  source_text="$1"
else
  bench_photo "$work/photo.ppm"
  convert "$work/photo.ppm" "$work/photo.png"
  source_text="nine python3-skimage photos, each 1280x800, tiled 3x3"
fi
convert "$work/photo.png" -quality 90 -sampling-factor 2x2,1x1,1x1 "$work/p420.jpg"
convert "$work/photo.png" -quality 90 -sampling-factor 1x1,1x1,1x1 "$work/p444.jpg"
convert "$work/photo.png" -colorspace Gray -type Grayscale -quality 90 "$work/gray.jpg"

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
echo "Photograph: ${W}x${H}, $source_text"
echo

summary=$work/summary.txt
: >"$summary"
for image in p420 p444 gray; do
  in=$work/$image.jpg
  echo "== $image.jpg ($(identify -format '%[jpeg:sampling-factor]' "$in"), $(( $(stat -c %s "$in") / 1024 )) KiB)"
  hyperfine --style basic --warmup 2 --min-runs 15 --export-json "$work/$image.json" \
    -n "pxv -P" "$pxv -P $in $work/a.ppm" \
    -n "pxv -P -K" "$pxv -P -K $in $work/b.ppm" \
    -n "floor" "$floor $in $work/c.ppm" \
    -n "jpegtopnm" "jpegtopnm $in > $work/d.ppm 2>/dev/null" \
    -n "convert" "convert -limit thread 1 $in $work/e.ppm" >/dev/null
  python3 - "$work/$image.json" "$image" >>"$summary" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
floor = results["floor"]
print(f"{sys.argv[2]}:")
for name, median in results.items():
    print(f"  {name:<16} {median * 1000:8.1f} ms  {median / floor:5.2f} x floor")
def ratio(a, b):
    return results[a] / results[b]
fast = "pxv -P"
if sys.argv[2] == "p420":
    r1, r2 = ratio(fast, "floor"), ratio(fast, "jpegtopnm")
    print(f"  target fast <= 1.0 x floor: {r1:.2f} {'met' if r1 <= 1.0 else 'MISSED'}")
    print(f"  target fast <= 0.6 x jpegtopnm: {r2:.2f} {'met' if r2 <= 0.6 else 'MISSED'}")
r3 = ratio(fast + " -K", "floor")
print(f"  target -K <= 1.3 x floor: {r3:.2f} {'met' if r3 <= 1.3 else 'MISSED'}")
PY
done

# Memory: the same width, four times the height.
convert "$work/photo.png" -crop "${W}x$((H / 4))+0+0" +repage -quality 90 \
  -sampling-factor 2x2,1x1,1x1 "$work/short.jpg"
cp "$work/p420.jpg" "$work/tall.jpg"
peak_kib() { /usr/bin/time -f %M "$pxv" -P "$1" "$work/m.ppm" 2>&1 >/dev/null | tail -1; }
short=$(peak_kib "$work/short.jpg")
tall=$(peak_kib "$work/tall.jpg")
python3 - "$short" "$tall" "$W" "$H" >>"$summary" <<'PY'
import sys
short, tall, w, h = map(int, sys.argv[1:])
growth = tall / short - 1
print("memory:")
print(f"  peak RSS {w}x{h // 4}: {short} KiB, {w}x{h}: {tall} KiB, growth {growth * 100:+.1f} %"
      f" (target within 10 %: {'met' if abs(growth) <= 0.10 else 'MISSED'})")
PY

# Where pxv's time goes, by program part (BENCH_PROFILE=1, needs perf).
if [ "${BENCH_PROFILE:-0}" = 1 ] && command -v perf >/dev/null; then
  perf record -q -o "$work/perf.data" -F 10000 -- \
    sh -c "for i in 1 2 3 4 5; do $pxv -P $work/p420.jpg $work/a.ppm; done" >/dev/null 2>&1
  { echo "profile of pxv -P p420.jpg:"
    perf report -i "$work/perf.data" --no-children --sort dso 2>/dev/null | grep '%' | head -6
    perf report -i "$work/perf.data" --no-children --sort symbol 2>/dev/null | grep '%' | head -10
  } >>"$summary" || true  # head ends the pipes early
fi

echo
cat "$summary"
