#!/bin/sh
# Makes the README's parameter map: a 5 by 5 sweep of Ds against Dg on the
# shipped torus, two runs at a time, its sheet copied to docs/sweep-ds-dg.png.
#   scripts/sweep-picture.sh [build folder]  (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/zorvik-sweep" "$root/examples/torus.ply" --vary Ds=0.1:0.4:5 \
    --vary Dg=0.01:0.09:5 -n 5000 -j 2 --size 160x160 --view -40,0,0,1.5,0,0 \
    -o "$work/ds-dg"
cp "$work/ds-dg/sheet.png" "$root/docs/sweep-ds-dg.png"
