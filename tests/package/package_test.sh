#!/bin/sh
# The Debian package as CPack makes it from this build: its name, version and
# architecture; its file list (the programs, their pages and the documents,
# nothing else); its Depends, which names the given runtime packages and the
# package of every shared library a program links; and, extracted into a
# temporary folder, zorvik-batch answers --help and makes a 10-step run that
# exports the same pattern as the built program.
# Usage: package_test.sh <build folder> <zorvik-batch of the build> <package name regex>...
set -u
. "$(dirname "$0")/checks.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build=$1 built_batch=$2
shift 2

cpack --config "$build/CPackConfig.cmake" -B "$tmp/cpack" > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack ended with status $?"; finish; }
deb=$(ls "$tmp"/cpack/*.deb)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zorvik_${ZORVIK_VERSION}_$arch.deb" ] || fail "package file $(basename "$deb")"
for field in "Package zorvik" "Version $ZORVIK_VERSION" "Architecture $arch"; do
  value=$(dpkg-deb -f "$deb" "${field%% *}")
  [ "$value" = "${field#* }" ] || fail "${field%% *} is \"$value\", not \"${field#* }\""
done

dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort > "$tmp/files"
expected_files usr/bin usr/share/man/man1 usr/share/doc/zorvik > "$tmp/expected"
diff "$tmp/expected" "$tmp/files" > "$tmp/diff" ||
  fail "the package's files differ from the programs, pages and documents:
$(cat "$tmp/diff")"

# Depends as a list of package names, alternatives and versions dropped.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g; /^$/d' > "$tmp/depends"
for name in "$@"; do
  grep -Eqx "$name" "$tmp/depends" || fail "Depends names no package matching $name"
done

dpkg-deb -x "$deb" "$tmp/root"
# The package of every library a program links must be in Depends. Each
# library's path as the loader finds it, with its /usr and resolved forms
# (merged /usr: dpkg knows each file under one of them), asked of dpkg at once.
for p in $ZORVIK_PROGRAMS; do
  exe=$tmp/root/usr/bin/$p
  for soname in $(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$exe" | awk -v s="$soname" '$1 == s { print $3 }')
    echo "$p $soname ${path:-none} /usr$path $(readlink -f "$path")"
  done
done | sort -u > "$tmp/needed"
# "pkg:arch[, other:arch]: /path" becomes "pkg: /path".
dpkg -S $(cut -d' ' -f3- "$tmp/needed") 2> /dev/null | grep -v '^diversion' |
  sed -E 's|^([^:, ]+)[^/]*(/.*)$|\1: \2|' > "$tmp/owners"
while read -r p soname paths; do
  owner=""
  for path in $paths; do
    owner=$(awk -v f="$path" -F': ' '$2 == f { print $1; exit }' "$tmp/owners")
    [ -n "$owner" ] && break
  done
  if [ -z "$owner" ]; then fail "$p links $soname ($paths), which no installed package holds"
  else grep -qx "$owner" "$tmp/depends" || fail "$p links $soname of $owner, which Depends does not name"
  fi
done < "$tmp/needed"

check_answers "$tmp/root/usr/bin"
ten_steps "$tmp/root/usr/bin/zorvik-batch" "$tmp/run"
ten_steps "$built_batch" "$tmp/reference"
cmp -s "$tmp/run/pattern" "$tmp/reference/pattern" ||
  fail "the packaged zorvik-batch exported another pattern than the built one"
finish
