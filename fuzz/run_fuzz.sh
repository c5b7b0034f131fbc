#!/usr/bin/env bash
# Builds the fuzz targets and runs each of them, then reports what they
# found: crashes and sanitizer reports, leaks, timeouts, running out of
# memory (more than 2.5 GiB in all, or one allocation past 600 MiB: no
# buffer of a run may pass 512 MiB). Exits 1 when any target found anything.
#
# Usage: fuzz/run_fuzz.sh [-t SECONDS | -r RUNS] [-j JOBS] [TARGET...]
#   -t SECONDS  run each target this long (default 60), growing its corpus
#               in build-fuzz/corpus/TARGET, which later runs start from
#   -r RUNS     run each target this many inputs on its seeds only, with a
#               throw-away corpus (the smoke test CI runs)
#   -j JOBS     targets running at once (default 1)
#   TARGET      names such as gif_reader_fuzzer (default: all of them)
# Reproducers of findings land in build-fuzz/findings/; run a target on one
# to see the report again: build-fuzz/fuzz/TARGET FILE
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

seconds=60
runs=""
jobs=1
while getopts "t:r:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '9,17p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

build=${PC98_FUZZ_BUILD:-build-fuzz}
bash scripts/install_deps.sh test
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPC98_BUILD_TESTS=OFF -DPC98_BUILD_FUZZERS=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null
bash fuzz/make_seeds.sh "$build" "$build/seeds"

if [ $# -eq 0 ]; then
  set -- $(cd "$build/fuzz" && ls -- *_fuzzer)
fi
findings=$build/findings
logs=$build/fuzz-logs
mkdir -p "$findings" "$logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One target; its verdict goes to $scratch/TARGET.verdict.
run_target() {
  local target=$1 corpus limit
  local log=$logs/$target.log seeds=$build/seeds/$target
  mkdir -p "$seeds"
  if [ -n "$runs" ]; then
    corpus=$scratch/$target
    limit=(-runs="$runs" -max_total_time=120)
  else
    corpus=$build/corpus/$target
    limit=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus"
  local status=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    "$build/fuzz/$target" "${limit[@]}" -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=600 -max_len=20000 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
    "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  local done_runs what
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  what=$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)[^(]*|runtime error: .*|ALARM: working on the last Unit|out-of-memory \([^)]*\)|deadly signal' "$log" || true)
  if [ "$status" -ne 0 ] || [ -n "$what" ]; then
    echo "$target: FOUND ${what:-exit status $status} after ${done_runs:-?} runs (log: $log)" \
      >"$scratch/$target.verdict"
  else
    echo "$target: ok, ${done_runs:-?} runs" >"$scratch/$target.verdict"
  fi
}

for target in "$@"; do
  run_target "$target" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait

found=0
for target in "$@"; do
  cat "$scratch/$target.verdict"
  grep -q FOUND "$scratch/$target.verdict" && found=1
done
if [ "$found" -ne 0 ]; then
  echo "reproducers:"
  ls -1 "$findings" | sed 's/^/  /'
  exit 1
fi
echo "fuzzing: $# targets, no findings"
