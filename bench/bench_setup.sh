# Sourced by the benchmark scripts, from the top of the tree:
#   bench_setup TARGET...   installs the benchmark tools, builds TARGETs in
#                           build-bench/ (release)
#   bench_photo OUT.ppm     the benchmark photograph, 3840x2400: nine of the
#                           photos that ship with python3-skimage, each
#                           1280x800, tiled 3x3 (real photographic content
#                           at its own resolution), kept in bench/data/
bench_setup() {
  bash scripts/install_deps.sh build hyperfine imagemagick netpbm python3-skimage \
    python3-pil time
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPC98_BUILD_TESTS=OFF >/dev/null
  cmake --build build-bench -j"${JOBS:-4}" --target "$@" >/dev/null
}

bench_photo() {
  local out=$1 cache=bench/data/photo_3840x2400.ppm
  if [ ! -s "$cache" ]; then
    mkdir -p bench/data
    local tmp skdata p i=0
    tmp=$(mktemp -d)
    skdata=$(dirname "$(dpkg -L python3-skimage | grep -m1 '/skimage/data/astronaut.png$')")
    local tiles=()
    for p in astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png \
             retina.jpg hubble_deep_field.jpg motorcycle_right.png ihc.png; do
      # one of the photos carries malformed XMP, hence the quiet convert
      convert "$skdata/$p" -resize 1280x800^ -gravity center -extent 1280x800 \
        "$tmp/tile_$i.png" 2>/dev/null
      tiles+=("$tmp/tile_$i.png")
      i=$((i + 1))
    done
    montage "${tiles[@]}" -tile 3x3 -geometry +0+0 -depth 8 "ppm:$cache"
    rm -rf "$tmp"
  fi
  [ "$out" = "$cache" ] || cp "$cache" "$out"
}

# bench_photos DIR: in DIR, the benchmark photograph at the sizes the
# programs meet, as P6 files: p640x400.ppm (the whole photograph reduced to
# the PC-9801's screen), p3840x2400.ppm, p3840x600.ppm (its top quarter),
# p65500x64.ppm (eighteen 64-row strips from down the photograph, side by
# side) and p64x65500.ppm (28 columns of 64 pixels from across it, one
# under the other). With a second argument, that image (anything
# ImageMagick reads) is scaled and cropped to 3840x2400 first.
bench_photos() {
  local dir=$1 big=$1/p3840x2400.ppm
  if [ $# -ge 2 ]; then
    convert "$2" -resize '3840x2400^' -gravity center -extent 3840x2400 -depth 8 "ppm:$big"
  else
    bench_photo "$big"
  fi
  convert "$big" -resize '640x400!' "ppm:$dir/p640x400.ppm"
  convert "$big" -crop 3840x600+0+0 +repage "ppm:$dir/p3840x600.ppm"
  # netpbm, as ImageMagick's policy refuses images this wide
  local strips=() i
  for i in $(seq 0 17); do
    pamcut -left 0 -top $((i * 2336 / 17)) -width 3840 -height 64 "$big" >"$dir/strip_$i.ppm"
    strips+=("$dir/strip_$i.ppm")
  done
  pnmcat -lr "${strips[@]}" | pamcut -left 0 -width 65500 >"$dir/p65500x64.ppm"
  rm -f "${strips[@]}"
  strips=()
  for i in $(seq 0 27); do
    pamcut -left $((i * 128)) -top 0 -width 64 -height 2400 "$big" >"$dir/strip_$i.ppm"
    strips+=("$dir/strip_$i.ppm")
  done
  pnmcat -tb "${strips[@]}" | pamcut -top 0 -height 65500 >"$dir/p64x65500.ppm"
  rm -f "${strips[@]}"
}
