#!/usr/bin/env bash
# pxv and pxc against the libjpeg floor, on demand (never in CI): each
# comparison is one hyperfine run, its commands side by side, at the sizes
# these programs meet (640x400, the PC-9801's screen; 3840x2400; 65500x64,
# the widest rows; 64x65500, the most rows), with outputs to /dev/null and
# to a file in tmpfs:
#
#   start-up     pxv -?, pxc -?          / jpeg_nothing (a libjpeg program
#                                          that makes and destroys a decoder)
#   decoding     pxv -P, pxv -P -K, jpegtopnm
#                                        / floor_decoder (libjpeg does every
#                                          step and writes the same PPM)
#   displays     pxv -H -S -Z -W -m -n (PC98_SCREEN=none)
#                                        / floor_decoder writing nothing, and
#                                          for -W and -m / floor_decoder
#                                          -q 256 (one-pass colour mapping)
#   GIF output   pxv -G at 3840x2400      / floor_decoder -q 256
#   PNG output   pxv -N at 3840x2400, to tmpfs
#                                        / pxv -P, and / pnmtopng of the
#                                          decoded pixels; png_floor (libpng
#                                          with its defaults) beside them;
#                                          the files' sizes against
#                                          pnmtopng's and libpng's on the
#                                          photograph and on flat artwork,
#                                          and their pixels against pxv -P's
#   encoding     pxc from GIF, 256-colour MAG, bottom-up RLE Targa, FAL
#                                        / pxc from a P6 file of the same
#                                          pixels
#   memory       peak resident size of pxv -P at 640x400, 3840x600 and
#                3840x2400
#
# and prints the ratios as markdown tables (for the README), with the
# targets met or missed; the tables and the raw figures go to
# bench/results/floor_bench/.
#
#   bash bench/floor_bench.sh [photo]
#   BENCH_PROGRAMS=DIR bash bench/floor_bench.sh   (times DIR/pxv and DIR/pxc,
#                                                   e.g. an earlier build's)
#   BENCH_ROUNDS=N bash bench/floor_bench.sh       (N hyperfine runs of each
#                                                   comparison, default 3)
#
# On a machine shared with other work the load moves while one command's
# runs follow another's; so each comparison is timed in rounds, one after
# the other, and a command's figure is the median of its runs in all of
# them.
#
# Without an argument the photograph is nine python3-skimage photos tiled
# into 3840x2400 (bench/bench_setup.sh); with one, that image scaled and
# cropped to 3840x2400. The other sizes are made from it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

. bench/bench_setup.sh
bench_setup pxv pxc floor_decoder jpeg_nothing make_mag png_floor
pxv=$top/build-bench/viewer/pxv
pxc=$top/build-bench/encoder/pxc
if [ -n "${BENCH_PROGRAMS:-}" ]; then
  pxv=$(cd "$BENCH_PROGRAMS" && pwd)/pxv
  pxc=$(cd "$BENCH_PROGRAMS" && pwd)/pxc
fi
floor=$top/build-bench/bench/floor_decoder
nothing=$top/build-bench/bench/jpeg_nothing
png_floor=$top/build-bench/bench/png_floor
make_mag=$top/build-bench/bench/make_mag
results=$top/bench/results/floor_bench${BENCH_PROGRAMS:+_$(basename "$BENCH_PROGRAMS")}
mkdir -p "$results"
rm -f "$results"/*.json

work=$(mktemp -d "${TMPDIR:-/tmp}/floor-bench.XXXXXX")
[ -d /dev/shm ] && [ -w /dev/shm ] && { rmdir "$work"; work=$(mktemp -d /dev/shm/floor-bench.XXXXXX); }
trap 'rm -rf "$work"' EXIT
[ "$(stat -f -c %T "$work")" = tmpfs ] || echo "note: $work is not on tmpfs"

# The machine as the programs see it when they are timed: no live view, no
# snapshots or trace, keys from /dev/null (hyperfine's standard input).
export PC98_SCREEN=none
unset PC98_SNAPSHOT PC98_TRACE PC98_BOARD PC98_FARHEAP

sizes="640x400 3840x2400 65500x64"
decode_sizes="$sizes 64x65500"
bench_photos "$work" "$@"
for size in $decode_sizes 3840x600; do
  pnmtojpeg --quality=90 --sample=2x2,1x1,1x1 "$work/p$size.ppm" >"$work/p$size.jpg"
done

# pxc's inputs: the same pixels as P6, FAL (raw RGB and its header) and
# bottom-up run-length Targa; a 256-colour GIF, a P6 of the GIF's pixels
# and a 256-colour MAG of them.
for size in 640x400 3840x2400; do
  p=$work/p$size
  w=${size%x*} h=${size#*x}
  header=$(head -c 64 "$p.ppm" | python3 -c '
import sys
d = sys.stdin.buffer.read()
fields, i = 0, 0
while fields < 4:  # magic, width, height, maxval, each ended by one white space
    while d[i:i + 1].isspace(): i += 1
    while not d[i:i + 1].isspace(): i += 1
    fields += 1
print(i + 1)')
  tail -c +"$((header + 1))" "$p.ppm" >"$p.rgb"
  printf 'F_ALL(V1.00)\r\n%5d %5d     0     0\r\n   1.00   255   255   255   0\r\n' "$w" "$h" >"$p.fal"
  ppmtotga -rgb <"$p.ppm" >"$p.tga"
  convert "$p.ppm" -colors 256 -interlace None "$p.gif"
  convert "$p.gif" -depth 8 "ppm:${p}_gif.ppm"
  "$make_mag" "${p}_gif.ppm" "$p.mag"
done

# PNG output: the photograph's decoded pixels, and flat artwork (shapes of
# one colour on a plain ground) through the same JPEG coding.
convert -size 3840x2400 xc:'#f0f0e0' -fill '#3060c0' -draw 'rectangle 200,200 1800,1100' \
  -fill '#e04020' -draw 'circle 2600,800 2600,1500' -fill '#20a040' \
  -draw 'polygon 300,2200 1500,1300 2000,2300' -fill '#ffd000' \
  -draw 'roundrectangle 2400,1700 3700,2300 80,80' "$work/flat.ppm"
pnmtojpeg --quality=90 --sample=2x2,1x1,1x1 "$work/flat.ppm" >"$work/flat.jpg"
for picture in p3840x2400 flat; do
  "$pxv" -P "$work/$picture.jpg" "$work/${picture}_decoded.ppm" >/dev/null
done

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
echo "Photograph: ${1:-nine python3-skimage photos, each 1280x800, tiled 3x3}"
echo

# timing NAME [hyperfine options] (-n LABEL COMMAND)...
rounds=${BENCH_ROUNDS:-3}
timing() {
  local name=$1 round
  shift
  echo "== $name"
  for round in $(seq 1 "$rounds"); do
    # its warnings (outliers, the exit status of -?) kept aside
    if ! hyperfine -N --style basic --export-json "$results/$name.$round.json" "$@" \
        >"$results/$name.$round.log" 2>&1; then
      cat "$results/$name.$round.log"
      exit 1
    fi
  done
}

timing startup --warmup 50 --min-runs 1000 -i \
  -n "jpeg_nothing" "$nothing" -n "pxv -?" "$pxv -?" -n "pxc -?" "$pxc -?"

for size in $decode_sizes; do
  in=$work/p$size.jpg
  timing "decode_${size}_null" --warmup 3 \
    -n floor "$floor $in /dev/null" -n "pxv -P" "$pxv -P $in /dev/null" \
    -n "pxv -P -K" "$pxv -P -K $in /dev/null" -n jpegtopnm "jpegtopnm $in"
  # hyperfine makes the file anew for each run: jpegtopnm's standard output.
  timing "decode_${size}_tmpfs" --warmup 3 --output "$work/jpegtopnm.ppm" \
    -n floor "$floor $in $work/floor.ppm" -n "pxv -P" "$pxv -P $in $work/pxv.ppm" \
    -n "pxv -P -K" "$pxv -P -K $in $work/pxv_k.ppm" -n jpegtopnm "jpegtopnm $in"
done

for size in $sizes; do
  in=$work/p$size.jpg
  timing "display_$size" --warmup 3 \
    -n floor "$floor $in" -n "floor -q 256" "$floor -q 256 $in" \
    -n "pxv -H" "$pxv -H -n $in" -n "pxv -S" "$pxv -S -n $in" -n "pxv -Z" "$pxv -Z -n $in" \
    -n "pxv -W" "$pxv -W -n $in" -n "pxv -m" "$pxv -m -n $in"
done

in=$work/p3840x2400.jpg
timing gif_3840x2400 --warmup 3 \
  -n "floor -q 256" "$floor -q 256 $in" -n "pxv -G /dev/null" "$pxv -G $in /dev/null" \
  -n "pxv -G tmpfs" "$pxv -G $in $work/pxv.gif"
# pnmtopng writes to its standard output, which hyperfine makes anew.
timing png_3840x2400 --warmup 2 --output "$work/pnmtopng.png" \
  -n "pxv -P" "$pxv -P $in $work/pxv.ppm" -n "pxv -N" "$pxv -N $in $work/pxv.png" \
  -n pnmtopng "pnmtopng $work/p3840x2400_decoded.ppm" \
  -n png_floor "$png_floor $work/p3840x2400_decoded.ppm $work/png_floor.png"

# The files: sizes, and pxv -N's pixels against pxv -P's.
echo "== PNG files"
sizes_file=$results/png_sizes.txt
: >"$sizes_file"
for picture in p3840x2400 flat; do
  decoded=$work/${picture}_decoded.ppm
  "$pxv" -N "$work/$picture.jpg" "$work/n.png" >/dev/null
  pnmtopng "$decoded" >"$work/pnm.png"
  "$png_floor" "$decoded" "$work/lib.png"
  exact=$(/usr/bin/python3 -c '
import sys
from PIL import Image
png, ppm = Image.open(sys.argv[1]), Image.open(sys.argv[2])
print("exact" if png.mode == ppm.mode and png.tobytes() == ppm.tobytes() else "DIFFERENT")' \
    "$work/n.png" "$decoded")
  echo "$picture $(stat -c %s "$work/n.png") $(stat -c %s "$work/pnm.png") $(stat -c %s "$work/lib.png") $exact" >>"$sizes_file"
done

for size in 640x400 3840x2400; do
  p=$work/p$size
  for out in null tmpfs; do
    if [ $out = null ]; then o=/dev/null; else o=$work/out.jpg; fi
    timing "encode_${size}_$out" --warmup 3 \
      -n "P6" "$pxc $p.ppm $o" -n "FAL" "$pxc -F $p.rgb $o" -n "Targa" "$pxc -T $p.tga $o" \
      -n "P6 of the GIF" "$pxc ${p}_gif.ppm $o" -n "GIF" "$pxc $p.gif $o" -n "MAG" "$pxc $p.mag $o"
  done
done

echo "== memory"
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
memory=$results/memory.txt
: >"$memory"
for size in 640x400 3840x600 3840x2400; do
  echo "$size $(peak_kib "$pxv" -P "$work/p$size.jpg" /dev/null) $(peak_kib "$floor" "$work/p$size.jpg" /dev/null)" >>"$memory"
done

python3 - "$results" "$sizes" "$decode_sizes" <<'PY' | tee "$results/floor_bench.md"
import json, os, statistics, sys

results, sizes, decode_sizes = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
def load(name):
    """command -> median ms over the runs of every round"""
    runs = {}
    for f in sorted(os.listdir(results)):
        if f.startswith(name + ".") and f.endswith(".json") and f[len(name) + 1:-5].isdigit():
            for r in json.load(open(os.path.join(results, f)))["results"]:
                runs.setdefault(r["command"], []).extend(r["times"])
    return {command: statistics.median(times) * 1000 for command, times in runs.items()}
targets = []
def target(what, value, limit, faster=False):
    targets.append((what, value, limit, faster))
def cell(t, base):
    return f"{t / base:.2f} ({t:.1f})" if t >= 10 else f"{t / base:.2f} ({t:.2f})"

s = load("startup")
print("Start-up (median ms; ratio to jpeg_nothing):\n")
print("| program | ratio (ms) |\n|---|---|")
for name in ("jpeg_nothing", "pxv -?", "pxc -?"):
    print(f"| `{name}` | {cell(s[name], s['jpeg_nothing'])} |")
    if name != "jpeg_nothing":
        target(f"{name} / jpeg_nothing", s[name] / s["jpeg_nothing"], 1.5)

print("\nDecoding to PPM (ratio to the floor decoder, median ms in brackets):\n")
columns = [(size, out) for size in decode_sizes for out in ("null", "tmpfs")]
print("| | " + " | ".join(f"{size} {'/dev/null' if out == 'null' else 'tmpfs'}"
                         for size, out in columns) + " |")
print("|---" * (len(columns) + 1) + "|")
decode = {c: load(f"decode_{c[0]}_{c[1]}") for c in columns}
for name in ("floor", "pxv -P", "pxv -P -K", "jpegtopnm"):
    print(f"| `{name}` | " + " | ".join(cell(decode[c][name], decode[c]["floor"])
                                       for c in columns) + " |")
print("| `pxv -P` / `jpegtopnm` | " + " | ".join(
    f"{decode[c]['pxv -P'] / decode[c]['jpegtopnm']:.2f}" for c in columns) + " |")
for size in decode_sizes:
    d = decode[(size, "null")]
    limit = {"640x400": 1.2, "3840x2400": 1.0, "65500x64": 1.1, "64x65500": 1.1}[size]
    target(f"pxv -P / floor at {size}", d["pxv -P"] / d["floor"], limit)
    target(f"pxv -P -K / floor at {size}", d["pxv -P -K"] / d["floor"], 1.1)
    for out in ("null", "tmpfs"):
        d = decode[(size, out)]
        target(f"pxv -P / jpegtopnm at {size} ({out})", d["pxv -P"] / d["jpegtopnm"], 1.0, True)

print("\nScreen displays with -n, PC98_SCREEN=none (ratio to the floor decoder writing"
      " nothing; for -W and -m, second, to the floor mapping to 256 colours in one pass):\n")
print("| | " + " | ".join(sizes) + " |\n" + "|---" * (len(sizes) + 1) + "|")
display = {size: load(f"display_{size}") for size in sizes}
for name in ("floor", "floor -q 256", "pxv -H", "pxv -S", "pxv -Z", "pxv -W", "pxv -m"):
    cells = []
    for size in sizes:
        d = display[size]
        text = cell(d[name], d["floor"])
        if name in ("pxv -W", "pxv -m"):
            text += f", {d[name] / d['floor -q 256']:.2f}"
        cells.append(text)
    print(f"| `{name}` | " + " | ".join(cells) + " |")
d = display["640x400"]
for name in ("pxv -H", "pxv -S", "pxv -Z"):
    target(f"{name} / floor at 640x400", d[name] / d["floor"], 2.0)
for name in ("pxv -W", "pxv -m"):
    target(f"{name} / floor -q 256 at 640x400", d[name] / d["floor -q 256"], 1.5)

g = load("gif_3840x2400")
print("\nGIF output at 3840x2400 (ratio to the floor mapping to 256 colours in one pass):\n")
print("| | ratio (ms) |\n|---|---|")
for name in ("floor -q 256", "pxv -G /dev/null", "pxv -G tmpfs"):
    print(f"| `{name}` | {cell(g[name], g['floor -q 256'])} |")
target("pxv -G / floor -q 256 at 3840x2400", g["pxv -G /dev/null"] / g["floor -q 256"], 1.2)

n = load("png_3840x2400")
print("\nPNG output at 3840x2400 to tmpfs (ratio to pxv -P; pnmtopng and png_floor"
      " from the decoded pixels):\n")
print("| | ratio (ms) | / pnmtopng |\n|---|---|---|")
for name in ("pxv -P", "pxv -N", "pnmtopng", "png_floor"):
    print(f"| `{name}` | {cell(n[name], n['pxv -P'])} | {n[name] / n['pnmtopng']:.2f} |")
target("pxv -N / pxv -P at 3840x2400 (tmpfs)", n["pxv -N"] / n["pxv -P"], 5.0)
target("pxv -N / pnmtopng at 3840x2400 (tmpfs)", n["pxv -N"] / n["pnmtopng"], 0.15)
print("\nPNG sizes (bytes; ratio of pxv -N's file to the others'):\n")
print("| picture | `pxv -N` | `pnmtopng` | libpng defaults | / pnmtopng | / libpng | pixels |")
print("|---|---|---|---|---|---|---|")
for line in open(os.path.join(results, "png_sizes.txt")):
    picture, mine, netpbm, libpng, exact = line.split()
    mine, netpbm, libpng = int(mine), int(netpbm), int(libpng)
    name = {"p3840x2400": "photograph", "flat": "flat artwork"}[picture]
    print(f"| {name} | {mine} | {netpbm} | {libpng} | {mine / netpbm:.3f} | {mine / libpng:.3f} | {exact} |")
    target(f"pxv -N size / libpng defaults, {name}", mine / libpng, 1.03)
    target(f"pxv -N size / pnmtopng, {name}", mine / netpbm, 1.03)
    target(f"pxv -N pixels, {name}", 1.0 if exact == "exact" else 2.0, 1.0)

print("\nEncoding with pxc (ratio to pxc from a P6 file of the same pixels):\n")
columns = [(size, out) for size in ("640x400", "3840x2400") for out in ("null", "tmpfs")]
print("| input | " + " | ".join(f"{size} {'/dev/null' if out == 'null' else 'tmpfs'}"
                               for size, out in columns) + " |")
print("|---" * (len(columns) + 1) + "|")
encode = {c: load(f"encode_{c[0]}_{c[1]}") for c in columns}
for name, peer in (("P6", "P6"), ("FAL", "P6"), ("Targa", "P6"), ("P6 of the GIF", "P6 of the GIF"),
                   ("GIF", "P6 of the GIF"), ("MAG", "P6 of the GIF")):
    label = {"Targa": "Targa, bottom-up RLE", "GIF": "GIF, 256 colours",
             "MAG": "MAG, 256 colours"}.get(name, name)
    print(f"| {label} | " + " | ".join(cell(encode[c][name], encode[c][peer])
                                       for c in columns) + " |")
e = encode[("3840x2400", "null")]
target("pxc from Targa / from P6 at 3840x2400", e["Targa"] / e["P6"], 1.2)
target("pxc from FAL / from P6 at 3840x2400", e["FAL"] / e["P6"], 1.3)
target("pxc from GIF / from its P6 at 3840x2400", e["GIF"] / e["P6 of the GIF"], 1.3)
target("pxc from MAG / from its P6 at 3840x2400", e["MAG"] / e["P6 of the GIF"], 1.3)

print("\nPeak resident memory (KiB):\n")
print("| | pxv -P | floor_decoder |\n|---|---|---|")
memory = {}
for line in open(os.path.join(results, "memory.txt")):
    size, mine, floor = line.split()
    memory[size] = int(mine)
    print(f"| {size} | {mine} | {floor} |")
target("pxv -P peak at 640x400 (MiB)", memory["640x400"] / 1024, 5.0)
target("pxv -P peak growth 3840x600 to 3840x2400", memory["3840x2400"] / memory["3840x600"], 1.1)

print("\nTargets:\n")
for what, value, limit, faster in targets:
    met = value < limit if faster else value <= limit
    print(f"- {what}: {value:.2f} ({'<' if faster else '<='} {limit:g}) {'met' if met else 'MISSED'}")
PY
