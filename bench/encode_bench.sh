#!/usr/bin/env bash
# Encode benchmark, on demand: pxc on a large P6 photograph against
# netpbm's pnmtojpeg, ImageMagick's convert, and jpeg_floor (the same pixels
# handed to libjpeg directly, the least any encoder on this library needs),
# each at quality 75, with and without optimised Huffman tables.
#
#   bash bench/encode_bench.sh [runs]      (default 30 runs per command)
#
# Installs its own tools, builds a release build in build-bench/, and keeps
# the photograph in bench/data/ and the raw figures in bench/results/.
# Targets: pxc at most 1.1x the floor and below both peers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-30}

. bench/bench_setup.sh
bench_setup pxc jpeg_floor

data=bench/data
results=bench/results
mkdir -p "$data" "$results"
photo=$data/photo_3840x2400.ppm
bench_photo "$photo"

out=$results/out
mkdir -p "$out"
for optimize in off on; do
  if [ $optimize = on ]; then o=-o; netpbm_o=--optimize; im_o=true; else o=; netpbm_o=; im_o=false; fi
  # Started without a shell; pnmtojpeg's JPEG goes to hyperfine's null
  # output rather than a file, which if anything favours it.
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$results/encode_$optimize.json" \
    -n floor "build-bench/bench/jpeg_floor $o -Q 75 $photo $out/floor.jpg" \
    -n pxc "build-bench/encoder/pxc $o -Q 75 $photo $out/pxc.jpg" \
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
