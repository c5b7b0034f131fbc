#!/usr/bin/env bash
# The manual pages as a user meets them: installed by cmake --install where
# man finds them, formatted without a warning, and naming every option the
# programs take and every PC98_* setting the emulated machine reads.
#
#   manual_pages_test.sh SOURCE_DIR BUILD_DIR CMAKE
set -uo pipefail
src=$1 build=$2 cmake=$3
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

for tool in man groff; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if "$cmake" --install "$build" --prefix "$prefix" >/dev/null; then
  for f in bin/pxv bin/pxc share/man/man1/pxv.1 share/man/man1/pxc.1; do
    [ -e "$prefix/$f" ] && ok "installed $f" || fail "cmake --install puts no $f"
  done
  [ -x "$prefix/bin/pxv" ] && [ -x "$prefix/bin/pxc" ] || fail "the programs are not executable"
else
  fail "cmake --install"
fi

# The option letters as the programs scan them.
options_of() {
  grep -oE "next_option\(argc, argv, \"[^\"]+\"" "$1" | sed -E 's/.*"(.*)"/\1/' | tr -d ':'
}
settings=$(grep -rhoE '"PC98_[A-Z0-9_]+' "$src/platform" --include='*.cc' --exclude='*_test.cc' |
           tr -d '"' | sort -u)
[ -n "$settings" ] || fail "no PC98_* settings found in the sources"

for page in pxv pxc; do
  file=$prefix/share/man/man1/$page.1
  [ -e "$file" ] || file=$src/doc/$page.1
  warnings=$(groff -K utf-8 -man -Tutf8 -ww -z "$file" 2>&1)
  [ -z "$warnings" ] && ok "$page.1 formats without warnings" || fail "$page.1: $warnings"
  text=$(MANPATH=$prefix/share/man MANWIDTH=80 man "$page" 2>/dev/null | col -b)
  [ -n "$text" ] || { fail "man finds no $page in the installed pages"; continue; }
  ok "man $page finds the installed page"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$text" || fail "$page.1 has no $section"
  done
  source=$src/viewer/pxv.cc
  [ "$page" = pxc ] && source=$src/encoder/pxc.cc
  letters=$(options_of "$source")
  [ -n "$letters" ] || fail "no option string found in $source"
  for ((i = 0; i < ${#letters}; i++)); do
    letter=${letters:i:1}
    grep -qE "^ +-[$letter]( |$)" <<<"$text" || fail "$page.1 does not describe -$letter"
  done
  ok "$page.1 describes its options: $letters"
  for status in 0 1 2; do
    grep -qE "^ +$status( |$)" <<<"$text" || fail "$page.1 does not give exit status $status"
  done
done

pxv_text=$(MANWIDTH=80 man -l "$src/doc/pxv.1" 2>/dev/null | col -b)
for s in $settings; do
  grep -q "$s=" <<<"$pxv_text" || fail "pxv.1 does not describe $s"
done
ok "pxv.1 describes the settings:" $settings

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
