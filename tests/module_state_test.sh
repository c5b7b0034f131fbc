#!/usr/bin/env bash
# The output and input modules, the cores beneath them, the colour stage
# of the viewer's run and the palette fitting of MAG output and the
# 16-colour screen keep no mutable state at file scope, so that
# every run starts clean: the settings live in
# the run's context, and the only writable data in their libraries is the
# one pointer through which interrupt handlers find their display's record
# (viewer/core/handler_record.cc).
#
# Usage: module_state_test.sh LIBRARY...
set -euo pipefail

allowed='^\(anonymous namespace\)::claimed$'

# Objects in writable sections (.data.rel.ro is read-only once relocated);
# the compiler's and the sanitizers' own symbols begin with __ or DW.ref.
found=$(for lib in "$@"; do objdump -t "$lib"; done | awk '
  $0 ~ / O / {
    for (i = 1; i <= NF; ++i) if ($i ~ /^\./) { section = $i; break }
    writable = section ~ /^\.(bss|tbss|tdata)/ || (section ~ /^\.data/ && section !~ /^\.data\.rel\.ro/)
    if (writable && $NF !~ /^(__|DW\.ref)/) print $NF
  }' | c++filt | grep -Ev "$allowed" || true)

if [ -n "$found" ]; then
  echo "writable data at file scope in the modules:"
  echo "$found"
  exit 1
fi
echo "no writable data at file scope beside the handlers' record pointer"
