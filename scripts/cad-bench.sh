#!/bin/sh
# Runs the preparation benchmark (bench/prep/cad_bench.cpp) on its generated
# objects and on the most detailed printer-bed models that Debian's Cura
# package ships (3MF, STL and OBJ CAD exports of many parts, holes and ribs).
# Only the package is downloaded and unpacked; nothing is installed. Extra
# arguments go to the benchmark (for example --benchmark_filter=blv).
set -eu
cd "$(dirname "$0")/.."
bench=build/bench/prep/prep_cad_bench
[ -x "$bench" ] || { echo "No $bench: build first (cmake -S . -B build -G Ninja && ninja -C build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download cura >/dev/null 2>&1) || {
  echo "Cannot download cura (run 'apt-get update' first?)"; exit 1; }
dpkg -x "$work"/cura_*.deb "$work/x"
meshes="$work/x/usr/share/cura/resources/meshes"
"$bench" "$@" \
  "$meshes/blv_mgn_cube_300_platform.3mf" "$meshes/blv_mgn_cube_350_platform.3mf" \
  "$meshes/Atom 3 bed.3mf" "$meshes/Atom 3 lite bed.3mf" "$meshes/cr-x.3mf" \
  "$meshes/gmax_1-5_xt-plus_s3d_full model_150707.3mf" "$meshes/weedo_x40.3mf" \
  "$meshes/zav_big.stl" "$meshes/dagoma_magis.3mf" "$meshes/ultimaker_s5_platform.obj"
