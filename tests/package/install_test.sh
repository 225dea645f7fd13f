#!/bin/sh
# cmake --install into a temporary prefix: exactly the programs, their manual
# pages and the documents land there; each installed program answers --help
# (and --version); zorvik-batch makes a 10-step run from there; every page
# renders without a warning and has the sections a manual page needs.
# Usage: install_test.sh <build folder>
set -u
. "$(dirname "$0")/checks.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$1" --prefix "$prefix" > "$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install ended with status $?"; finish; }

(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) > "$tmp/files"
expected_files bin share/man/man1 share/doc/zorvik > "$tmp/expected"
diff "$tmp/expected" "$tmp/files" > "$tmp/diff" ||
  fail "installed files differ from the programs, pages and documents:
$(cat "$tmp/diff")"

check_answers "$prefix/bin"
ten_steps "$prefix/bin/zorvik-batch" "$tmp/run"

for p in $ZORVIK_PROGRAMS; do
  page=$prefix/share/man/man1/$p.1.gz
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" > "$tmp/page" 2> "$tmp/warnings" ||
    fail "man $p ended with status $?"
  [ -s "$tmp/warnings" ] && fail "man $p warns: $(cat "$tmp/warnings")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -qx "$section" "$tmp/page" || fail "the page of $p has no $section section"
  done
  # The footer names the package version the page belongs to.
  tail -n 1 "$tmp/page" | grep -q "$ZORVIK_VERSION" || fail "the page of $p does not name version $ZORVIK_VERSION"
done
finish
