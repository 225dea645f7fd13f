#!/bin/sh
# Makes the two README pictures with zorvik-batch's off-screen pictures of the
# shipped torus, with no window and no X server:
#   docs/stripes-random.png  random stripes
#   docs/stripes-picked.png  stripes grown from two white and two black cells
# Usage:
#   scripts/pictures.sh [path/to/zorvik-batch]  (default: build/bin/zorvik-batch)
# Environment: MESH (default examples/torus.ply), STEPS (default 5000),
# SIZE (default 500x500), VIEW (default -40,0,0,1.5,0,0: the initial view
# tilted 40 degrees about x, as four presses of 'w' leave it in zorvik).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$root/build/bin/zorvik-batch}")
mesh=$(realpath "${MESH:-$root/examples/torus.ply}")
steps=${STEPS:-5000}
size=${SIZE:-500x500}
view=${VIEW:--40,0,0,1.5,0,0}
[ -x "$batch" ] || { echo "no program at $batch (build it first)"; exit 1; }
mkdir -p "$root/docs"

# The mesh goes to a scratch folder: the run saves its derived copy beside the
# input, and that copy does not belong in examples/.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$mesh" "$work/mesh.ply"

# picture NAME [ARGS...]: one run of the model and its picture.
picture() {
  name=$1; shift
  (cd "$work" && "$batch" mesh.ply -n "$steps" "$@" \
     --png "$root/docs/$name" --size "$size" --view "$view") >"$work/out.txt" || {
    echo "zorvik-batch failed:"; cat "$work/out.txt"; exit 1; }
  echo "saved docs/$name"
}

picture stripes-random.png
# On the shipped torus (axis along z, seen from +z): cells 17 and 3473 lie on
# the top of the ring at +x and -x, 1745 and 5201 at +y and -y.
picture stripes-picked.png -i 17:white -i 3473:white -i 1745:black -i 5201:black
