#!/usr/bin/env bash
# pxv and pxc against the libjpeg floor, on demand (never in CI): each
# comparison is one hyperfine run, its commands side by side, at the sizes
# these programs meet (640x400, the PC-9801's screen; 3840x2400; 65500x64,
# the widest rows), with outputs to /dev/null and to a file in tmpfs:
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
#   encoding     pxc from GIF, bottom-up RLE Targa, FAL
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
#
# Without an argument the photograph is nine python3-skimage photos tiled
# into 3840x2400 (bench/bench_setup.sh); with one, that image scaled and
# cropped to 3840x2400. The other sizes are made from it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

. bench/bench_setup.sh
bench_setup pxv pxc floor_decoder jpeg_nothing
pxv=$top/build-bench/viewer/pxv
pxc=$top/build-bench/encoder/pxc
if [ -n "${BENCH_PROGRAMS:-}" ]; then
  pxv=$(cd "$BENCH_PROGRAMS" && pwd)/pxv
  pxc=$(cd "$BENCH_PROGRAMS" && pwd)/pxc
fi
floor=$top/build-bench/bench/floor_decoder
nothing=$top/build-bench/bench/jpeg_nothing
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
bench_photos "$work" "$@"
for size in $sizes 3840x600; do
  pnmtojpeg --quality=90 --sample=2x2,1x1,1x1 "$work/p$size.ppm" >"$work/p$size.jpg"
done

# pxc's inputs: the same pixels as P6, FAL (raw RGB and its header) and
# bottom-up run-length Targa; a 256-colour GIF and a P6 of the GIF's pixels.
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
done

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
echo "Photograph: ${1:-nine python3-skimage photos, each 1280x800, tiled 3x3}"
echo

# timing NAME [hyperfine options] (-n LABEL COMMAND)...
timing() {
  local name=$1
  shift
  echo "== $name"
  # its warnings (outliers, the exit status of -?) kept aside
  if ! hyperfine -N --style basic --export-json "$results/$name.json" "$@" \
      >"$results/$name.log" 2>&1; then
    cat "$results/$name.log"
    exit 1
  fi
}

timing startup --warmup 50 --min-runs 1000 -i \
  -n "jpeg_nothing" "$nothing" -n "pxv -?" "$pxv -?" -n "pxc -?" "$pxc -?"

for size in $sizes; do
  in=$work/p$size.jpg
  timing "decode_${size}_null" --warmup 3 \
    -n floor "$floor $in /dev/null" -n "pxv -P" "$pxv -P $in /dev/null" \
    -n "pxv -P -K" "$pxv -P -K $in /dev/null" -n jpegtopnm "jpegtopnm $in"
  # hyperfine makes the file anew for each run: jpegtopnm's standard output.
  timing "decode_${size}_tmpfs" --warmup 3 --output "$work/jpegtopnm.ppm" \
    -n floor "$floor $in $work/floor.ppm" -n "pxv -P" "$pxv -P $in $work/pxv.ppm" \
    -n "pxv -P -K" "$pxv -P -K $in $work/pxv_k.ppm" -n jpegtopnm "jpegtopnm $in"
  timing "display_$size" --warmup 3 \
    -n floor "$floor $in" -n "floor -q 256" "$floor -q 256 $in" \
    -n "pxv -H" "$pxv -H -n $in" -n "pxv -S" "$pxv -S -n $in" -n "pxv -Z" "$pxv -Z -n $in" \
    -n "pxv -W" "$pxv -W -n $in" -n "pxv -m" "$pxv -m -n $in"
done

for size in 640x400 3840x2400; do
  p=$work/p$size
  for out in null tmpfs; do
    if [ $out = null ]; then o=/dev/null; else o=$work/out.jpg; fi
    timing "encode_${size}_$out" --warmup 3 \
      -n "P6" "$pxc $p.ppm $o" -n "FAL" "$pxc -F $p.rgb $o" -n "Targa" "$pxc -T $p.tga $o" \
      -n "P6 of the GIF" "$pxc ${p}_gif.ppm $o" -n "GIF" "$pxc $p.gif $o"
  done
done

echo "== memory"
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
memory=$results/memory.txt
: >"$memory"
for size in 640x400 3840x600 3840x2400; do
  echo "$size $(peak_kib "$pxv" -P "$work/p$size.jpg" /dev/null) $(peak_kib "$floor" "$work/p$size.jpg" /dev/null)" >>"$memory"
done

python3 - "$results" "$sizes" <<'PY' | tee "$results/floor_bench.md"
import json, os, sys

results, sizes = sys.argv[1], sys.argv[2].split()
def load(name):
    return {r["command"]: r["median"] * 1000 for r in
            json.load(open(os.path.join(results, name + ".json")))["results"]}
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
columns = [(size, out) for size in sizes for out in ("null", "tmpfs")]
print("| | " + " | ".join(f"{size} {'/dev/null' if out == 'null' else 'tmpfs'}"
                         for size, out in columns) + " |")
print("|---" * (len(columns) + 1) + "|")
decode = {c: load(f"decode_{c[0]}_{c[1]}") for c in columns}
for name in ("floor", "pxv -P", "pxv -P -K", "jpegtopnm"):
    print(f"| `{name}` | " + " | ".join(cell(decode[c][name], decode[c]["floor"])
                                       for c in columns) + " |")
print("| `pxv -P` / `jpegtopnm` | " + " | ".join(
    f"{decode[c]['pxv -P'] / decode[c]['jpegtopnm']:.2f}" for c in columns) + " |")
for size in sizes:
    d = decode[(size, "null")]
    limit = {"640x400": 1.2, "3840x2400": 1.0, "65500x64": 1.1}[size]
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

print("\nEncoding with pxc (ratio to pxc from a P6 file of the same pixels):\n")
columns = [(size, out) for size in ("640x400", "3840x2400") for out in ("null", "tmpfs")]
print("| input | " + " | ".join(f"{size} {'/dev/null' if out == 'null' else 'tmpfs'}"
                               for size, out in columns) + " |")
print("|---" * (len(columns) + 1) + "|")
encode = {c: load(f"encode_{c[0]}_{c[1]}") for c in columns}
for name, peer in (("P6", "P6"), ("FAL", "P6"), ("Targa", "P6"), ("P6 of the GIF", "P6 of the GIF"),
                   ("GIF", "P6 of the GIF")):
    label = {"Targa": "Targa, bottom-up RLE"}.get(name, name)
    print(f"| {label} | " + " | ".join(cell(encode[c][name], encode[c][peer])
                                       for c in columns) + " |")
e = encode[("3840x2400", "null")]
target("pxc from Targa / from P6 at 3840x2400", e["Targa"] / e["P6"], 1.3)
target("pxc from FAL / from P6 at 3840x2400", e["FAL"] / e["P6"], 1.3)
target("pxc from GIF / from its P6 at 3840x2400", e["GIF"] / e["P6 of the GIF"], 2.0)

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
