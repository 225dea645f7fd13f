#!/bin/sh
# The table of asked and grown band widths: zorvik-prep --stripe-width W on
# three objects from Debian's packages at three widths each, and at one width
# each with a parameter file whose bands are wider in cells (Dg 0.1, Ds 0.3);
# every prepared object grown for 4000 random-mode steps by zorvik-batch,
# whose band-width line gives the width reached.
# Objects: the bunny of glmark2-data, the fandisk and the elephant of
# libcgal-dev's data (OFF files, unpacked into a scratch folder).
# Usage:
#   scripts/stripe-width-table.sh [build folder]  (default: build)
# Prints one row per run: object, cells, asked width W, the calibrated band
# width in cells, the width grown (object units and cells), grown / asked.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
prep=$build/bin/zorvik-prep
batch=$build/bin/zorvik-batch
for p in "$prep" "$batch"; do
  [ -x "$p" ] || { echo "no program at $p (build it first)"; exit 1; }
done
bunny=/usr/share/glmark2/models/bunny.obj
cgal=/usr/share/doc/libcgal-dev/data.tar.gz
for f in "$bunny" "$cgal"; do
  [ -r "$f" ] || { echo "cannot read $f (install glmark2-data and libcgal-dev)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$cgal" -C "$work" data/meshes/fandisk.off data/meshes/elephant.off
printf '0.04 0.06 0.04 0.1 0.3\n' > "$work/wide.txt"

printf '%-9s %-7s %7s %6s %9s %17s %6s\n' object params cells W "cal cells" grown ratio
# row OBJECT FILE W [PARAMFILE]
row() {
  name=$1 input=$2 width=$3 params=${4:-}
  out=$work/$name.ply
  label=default
  if [ -n "$params" ]; then set -- -p "$params"; label=wide; else set --; fi
  "$prep" "$input" -o "$out" --stripe-width "$width" "$@" > "$work/prep.log" ||
    { echo "$name $width: zorvik-prep failed:"; tail -1 "$work/prep.log"; return; }
  cal=$(sed -n 's/.*bands of \([0-9.]*\) cells.*/\1/p' "$work/prep.log")
  "$batch" "$out" -n 4000 "$@" > "$work/grow.log"
  cells=$(sed -n 's/^Faces: //p' "$work/grow.log")
  line=$(grep '^Band width: ' "$work/grow.log")
  grown=$(echo "$line" | sed -n 's/^Band width: \([^ ]*\) (\([0-9.]*\) cells).*/\1 (\2)/p')
  ratio=$(echo "$line" | awk -v w="$width" '{ if ($3 == "none") print "-"; else printf "%.3f", $3 / w }')
  printf '%-9s %-7s %7s %6s %9s %17s %6s\n' "$name" "$label" "$cells" \
    "$width" "$cal" "${grown:-none}" "$ratio"
}
for w in 0.17 0.12 0.085; do row bunny "$bunny" $w; done
for w in 0.08 0.057 0.04; do row fandisk "$work/data/meshes/fandisk.off" $w; done
for w in 0.06 0.043 0.03; do row elephant "$work/data/meshes/elephant.off" $w; done
row bunny "$bunny" 0.12 "$work/wide.txt"
row fandisk "$work/data/meshes/fandisk.off" 0.057 "$work/wide.txt"
row elephant "$work/data/meshes/elephant.off" 0.043 "$work/wide.txt"
