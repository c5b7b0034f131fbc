#!/usr/bin/env bash
# The main job: build both programs, make a sample photograph (a generated
# test card encoded to JPEG), convert it with pxv and back to JPEG with pxc,
# and take a MAG picture to PNG and back with pxv and show it on the
# PC-9801's screens.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install_deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPC98_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

out=demo
mkdir -p "$out"
./build/tools/make_testcard -w 640 -h 400 "$out/sample.jpg"
./build/viewer/pxv "$out/sample.jpg" "$out/sample.rgb"
./build/viewer/pxv -i "$out/sample.jpg" "$out/sample_ipr.rgb"
./build/viewer/pxv -G "$out/sample.jpg" "$out/sample.gif"
./build/viewer/pxv -P "$out/sample.jpg" "$out/sample.ppm"
./build/viewer/pxv -T "$out/sample.jpg" "$out/sample.tga"
# A board display on the emulated PC-9801: the screen is saved at the
# end-of-image key wait, which the empty input ends at once.
PC98_SCREEN=none PC98_SNAPSHOT="$out/sample_hpf.png" \
  ./build/viewer/pxv -H "$out/sample.jpg" </dev/null >/dev/null
# The PC-9801's own screen: 力技's two pages as the eye mixes them, 386M,
# and the standard 16-colour screen in the colours a MAG file of it holds.
PC98_SCREEN=none PC98_SNAPSHOT="$out/sample_w.png" \
  ./build/viewer/pxv -W "$out/sample.jpg" </dev/null >/dev/null
PC98_SCREEN=none PC98_SNAPSHOT="$out/sample_m.png" \
  ./build/viewer/pxv -m "$out/sample.jpg" </dev/null >/dev/null
PC98_SCREEN=none PC98_SNAPSHOT="$out/sample_a.png" \
  ./build/viewer/pxv -A "$out/sample.jpg" </dev/null >/dev/null
# The round trip: pxc reads the FAL output back (sample.fal gives the size).
./build/encoder/pxc -F "$out/sample.rgb" "$out/roundtrip.jpg"

# A MAG round trip: the photo as a 16-colour MAG file, the MAG file to PNG
# and the PNG back to MAG, every step exact (the PPMs of the two MAG files
# are the same bytes), and the MAG file on the 386M screen.
./build/viewer/pxv -M "$out/sample.jpg" "$out/sample.mag" >/dev/null
./build/viewer/pxv -N "$out/sample.mag" "$out/sample_mag.png" >/dev/null
./build/viewer/pxv -M "$out/sample_mag.png" "$out/sample_again.mag" >/dev/null
./build/viewer/pxv -P "$out/sample.mag" - > "$out/sample_mag.ppm"
./build/viewer/pxv -P "$out/sample_again.mag" - | cmp -s - "$out/sample_mag.ppm" &&
  mag_round_trip="the same pixels" || mag_round_trip="NOT the same pixels"
rm -f "$out/sample_mag.ppm"
PC98_SCREEN=none PC98_SNAPSHOT="$out/sample_mag_m.png" \
  ./build/viewer/pxv -m "$out/sample.mag" </dev/null >/dev/null
# The PC-9801's 16-colour screen (-A) shows the MAG file exactly.
PC98_SCREEN=none PC98_SNAPSHOT="$out/sample_mag_a.png" \
  ./build/viewer/pxv -A "$out/sample.mag" </dev/null >/dev/null

cat <<MSG

Done. The sample and what pxv and pxc made of it are in $top/$out:
  sample.jpg                     the sample photograph (640x400 test card)
  sample.rgb + sample.fal        FAL output: raw R,G,B data and its header
  sample_ipr.rgb + sample_ipr.ipr IPR output: the same data, IPR header
  sample.gif                     GIF output (at most 256 colours)
  sample.ppm                     PPM output
  sample.tga                     Targa output
  sample_hpf.png                 the emulated screen showing it on the HPF board (-H)
  sample_w.png                   the same on the 力技 display (-W): two pages mixed
  sample_m.png                   the same on the 386M display (-m): 256 colours
  sample_a.png                   the same on the 16色 screen (-A): the 16 colours -M writes
  roundtrip.jpg                  the FAL output back to JPEG with pxc -F
  sample.mag                     MAG output: 16 colours on the PC-9801's levels
  sample_mag.png                 the MAG file as PNG, exactly its pixels
  sample_again.mag               the PNG back to MAG: $mag_round_trip
  sample_mag_m.png               the MAG file on the 386M display (-m)
  sample_mag_a.png               the MAG file on the 16色 screen (-A), exactly its pixels
The programs are build/viewer/pxv and build/encoder/pxc.
MSG
