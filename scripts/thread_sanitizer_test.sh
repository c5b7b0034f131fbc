#!/usr/bin/env bash
# Builds the code that runs on threads and its tests with ThreadSanitizer
# (in build-tsan/) and runs them: the fit stage's bands on their workers,
# in process and through tools/fit_jpeg and pxv -f; the MAG palette's fitting
# and mapping on their threads, in process and through pxv -M and the
# 16-colour screen (pxv -A) that shows its colours. Any report fails the
# test that met it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install_deps.sh test
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPC98_BUILD_TESTS=ON \
  -DPC98_STATIC_RUNTIME=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target viewer_fit_tests fit_jpeg fit_jpeg_tests \
  palette_fit_tests pxv pxv_png_mag_tests pxv_graphics_screen_tests viewer_display_tests
cd build-tsan
TSAN_OPTIONS=halt_on_error=1:exitcode=66 ctest --output-on-failure -j"$(nproc)" \
  -R '^((PictureFit|BandResampler|BandWorkers|Both/FitPath|PxvFit|PaletteFit|PaletteMapper|PalettePlan|WorkThreads|PxvMag|MagColors|SixteenColourDisplayDeathTest)\.|GraphicsScreen\.SixteenColour)'
