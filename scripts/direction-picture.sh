#!/bin/sh
# Takes the README's picture of directed stripes in the window: the femur of
# CGAL's data set (Debian's libcgal-demo), prepared by zorvik-prep with rings
# around its shaft, opened in zorvik and grown in random mode, into
# docs/window-directed.png. Runs on a virtual X server of its own. Usage:
#   scripts/direction-picture.sh [build folder]     (default: build)
# Environment: SECONDS_RUN (default 120).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build}")/bin
data=/usr/share/doc/libcgal-dev/data.tar.gz
[ -r "$data" ] || { echo "no $data: install libcgal-demo"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar xzf "$data" -C "$work" --wildcards '*/meshes/femur.off'
# The shaft's axis and a point on it, in the file's coordinates (its
# principal axis over the shaft).
"$bin/zorvik-prep" "$work"/*/meshes/femur.off --cells 30000 \
  --direction around:-0.136,0.22,0.966@-0.045,0.028,-0.128 -o "$work/femur.ply"
# Turned 90 degrees about x (the shaft stands upright), zoomed out twice.
MESH="$work/femur.ply" SHOTS=random RANDOM_PNG=window-directed.png \
  VIEW_KEYS="s s s s s s s s s minus minus" SECONDS_RUN="${SECONDS_RUN:-120}" \
  "$root/scripts/screenshots.sh" "$bin/zorvik"
