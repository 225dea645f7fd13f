# Checks shared by the install and package tests, run against a tree of
# installed programs. The test sets ZORVIK_PROGRAMS, ZORVIK_VERSIONED_PROGRAMS,
# ZORVIK_VERSION and ZORVIK_TORUS; `tmp` is the test's temporary folder.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The regular files a tree under <root> must hold, sorted: each program, its
# manual page, and the three documents. <bin>, <man1> and <doc> are relative.
expected_files() {
  bin=$1 man1=$2 doc=$3
  {
    for p in $ZORVIK_PROGRAMS; do echo "$bin/$p"; echo "$man1/$p.1.gz"; done
    for d in README.md copyright changelog.gz; do echo "$doc/$d"; done
  } | LC_ALL=C sort
}

# Every program answers --help with status 0 and a usage line naming it, and
# those with --version print "<name> <version>".
check_answers() {
  bindir=$1
  for p in $ZORVIK_PROGRAMS; do
    out=$("$bindir/$p" --help 2>&1) || fail "$p --help ended with status $?"
    echo "$out" | grep -Eqi "^usage:[[:space:]].*$p" || fail "$p --help has no usage line: $out"
  done
  for p in $ZORVIK_VERSIONED_PROGRAMS; do
    out=$("$bindir/$p" --version 2>&1) || fail "$p --version ended with status $?"
    [ "$out" = "$p $ZORVIK_VERSION" ] || fail "$p --version printed \"$out\", not \"$p $ZORVIK_VERSION\""
  done
}

# A 10-step run of the torus with <zorvik-batch> in a fresh folder <dir>; the
# pattern file is <dir>/pattern.
ten_steps() {
  mkdir -p "$2" && cp "$ZORVIK_TORUS" "$2/torus.ply"
  (cd "$2" && "$1" torus.ply -n 10 -e pattern > log 2>&1) ||
    fail "10-step run of $1 ended with status $?: $(cat "$2/log")"
  [ -s "$2/pattern" ] || fail "10-step run of $1 wrote no pattern file"
}

finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}
