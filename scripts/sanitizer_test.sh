#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehavior-
# Sanitizer (in build-asan/) and runs it. Any report ends the program that
# met it by abort, which fails its test; so does a leak at exit.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install_deps.sh test
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPC98_BUILD_TESTS=ON \
  -DPC98_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
asan=abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1
# The window's X and D-Bus libraries, which SDL loads and unloads again,
# keep memory to the end; their leaks cannot be told apart from ours by
# name, so the window test alone runs without leak detection.
ASAN_OPTIONS=$asan:detect_leaks=0 ctest --output-on-failure -R '^window_view$'
ASAN_OPTIONS=$asan:detect_leaks=1 ctest --output-on-failure -j"$(nproc)" -E '^window_view$'
