#!/usr/bin/env bash
# Builds the programs and the test suite with ThreadSanitizer (in
# build-tsan/) and runs the tests of the code that runs on threads: every
# test labelled "threads" (add_unit_tests(... LABELS threads)), or the
# CTest name patterns given. Among them: the shared threads and the ring
# of rows; the fit stage's bands on their workers, in process and through
# tools/fit_jpeg and pxv -f; the MAG palette's fitting and mapping, in process and
# through pxv -M and the 16-colour screen (pxv -A) that shows its colours;
# the PNG writer's deflate and the GIF writer's compressor,
# in process and through pxv; the readers' rows made ahead, in process and
# through pxc and pxv. The programs under test are the sanitized ones, so
# a race in pxv or pxc fails the end-to-end test that met it; any report
# fails.
#
#   bash scripts/thread_sanitizer_test.sh [NAME_PATTERN...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install_deps.sh test
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPC98_BUILD_TESTS=ON \
  -DPC98_SANITIZE_THREADS=ON >/dev/null
cmake --build build-tsan -j"$(nproc)"
cd build-tsan
# A report ends the program that met it at once, with status 66: a test
# program fails, and so does an end-to-end test whose pxv or pxc reported.
export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
if [ $# -eq 0 ]; then
  ctest --output-on-failure -j"$(nproc)" -L '^threads$'
else
  for pattern in "$@"; do
    ctest --output-on-failure -j"$(nproc)" -R "$pattern"
  done
fi
