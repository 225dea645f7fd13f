#!/bin/sh
# Fetches the sample meshes that Debian's libcgal-demo package ships (scans and
# models in OFF format) and converts the triangle meshes among them to ascii
# PLY in the given folder (default: build/real-meshes), to try Zorvik on real
# data. Only the package is downloaded; nothing is installed.
set -eu
out=${1:-build/real-meshes}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download libcgal-demo >/dev/null 2>&1) || {
  echo "Cannot download libcgal-demo (run 'apt-get update' first?)"; exit 1; }
dpkg -x "$work"/libcgal-demo_*.deb "$work/x"
tar xzf "$work/x/usr/share/doc/libcgal-dev/data.tar.gz" -C "$work" data/meshes
for off in "$work"/data/meshes/*.off; do
  name=$(basename "$off" .off)
  # OFF: "OFF", then "nv nf ne", nv vertex lines, nf face lines "n i j k ...".
  # Only meshes whose faces are all triangles are converted.
  awk -v out="$out/$name.ply" '
    function flush_header() {
      printf "ply\nformat ascii 1.0\ncomment converted from %s\n", FILENAME > out
      printf "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n", nv > out
      printf "element face %d\nproperty list uchar int vertex_indices\nend_header\n", nf > out
    }
    { sub(/#.*/, "") }
    NF == 0 { next }
    state == 0 { if ($1 ~ /^OFF/) { if (NF > 1) { nv = $2; nf = $3; state = 2 } else state = 1; next } ; exit 1 }
    state == 1 { nv = $1; nf = $2; state = 2; next }
    state == 2 && !started { started = 1; flush_header() }
    state == 2 && v < nv { print $1, $2, $3 > out; v++; next }
    state == 2 && f < nf { if ($1 != 3) { bad = 1; exit 1 } print "3", $2, $3, $4 > out; f++ }
    END { if (bad || f != nf) exit 1 }
  ' "$off" 2>/dev/null || { rm -f "$out/$name.ply"; continue; }
done
ls "$out"
