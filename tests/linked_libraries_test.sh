#!/usr/bin/env bash
# What the programs load at their start, as the system's loader reads it
# from their files: pxv and pxc need libjpeg and the C library alone, the
# C++ runtime and libpng being linked in (builds that keep them shared, the
# sanitizers' among them, need those too, and libpng's zlib, which the PNG
# writer calls itself). The window's SDL2 comes only when a window opens,
# and, where the C++ runtime is linked in, the maths library only when a
# function of it is first called (common/maths_on_demand.cc).
#
#   linked_libraries_test.sh PXV PXC
set -uo pipefail
failures=0
command -v readelf >/dev/null || { echo "skipped: readelf is not installed"; exit 77; }

allowed='^(libjpeg\.so|libpng16\.so|libz\.so|libc\.so|libm\.so|ld-linux[-a-z0-9_]*\.so|libstdc\+\+\.so|libgcc_s\.so|libasan\.so|libubsan\.so)'
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  name=$(basename "$program")
  echo "$name needs: $(echo $needed)"
  for library in $needed; do
    if ! [[ $library =~ $allowed ]]; then
      echo "FAIL $name loads $library at every start"
      failures=$((failures + 1))
    fi
  done
  echo "$needed" | grep -q '^libjpeg\.so' || { echo "FAIL $name does not link libjpeg"; failures=$((failures + 1)); }
  if ! echo "$needed" | grep -q '^libstdc++\.so' && echo "$needed" | grep -q '^libm\.so'; then
    echo "FAIL $name loads the maths library at every start"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "ok   only libjpeg and the runtime" || exit 1
