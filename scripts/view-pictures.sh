#!/bin/sh
# Makes the README's pictures of --view auto: a tall vase (80 high, 29 wide)
# and an open lamp shade (a truncated cone 70 high without caps), both
# modelled along z, each prepared to 20 000 cells, grown 2000 steps and drawn
#   docs/view-<object>-window.png  by zorvik-batch --png (the window's first view)
#   docs/view-<object>-auto.png    by zorvik-batch --png --view auto
#   docs/view-<object>-shape.png   by zorvik-shape --png (painted, at 80 mm)
# with no window and no X server.
# Usage:
#   scripts/view-pictures.sh [build folder]  (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build}")/bin
for p in zorvik-prep zorvik-batch zorvik-shape; do
  [ -x "$bin/$p" ] || { echo "no program at $bin/$p (build it first)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# revolve NAME CAPPED: the profile "r z" lines on standard input turned about
# z in 96 steps into an OBJ surface; CAPPED 1 closes the first ring with a
# bottom.
revolve() {
  awk -v capped="$2" -v n=96 '
    BEGIN { k = 0 }
    { r[k] = $1; z[k] = $2; k++ }
    END {
      pi = atan2(0, -1)
      for (j = 0; j < k; j++)
        for (i = 0; i < n; i++)
          printf "v %.5f %.5f %.5f\n", r[j] * cos(2 * pi * i / n), r[j] * sin(2 * pi * i / n), z[j]
      for (j = 0; j + 1 < k; j++)
        for (i = 0; i < n; i++) {
          a = j * n + i + 1; b = j * n + (i + 1) % n + 1
          printf "f %d %d %d\nf %d %d %d\n", a, b, b + n, a, b + n, a + n
        }
      if (capped) {
        printf "v 0 0 %.5f\n", z[0]
        c = k * n + 1
        for (i = 0; i < n; i++) printf "f %d %d %d\n", c, (i + 1) % n + 1, i + 1
      }
    }' > "$work/$1.obj"
}
awk 'BEGIN { pi = atan2(0, -1)
  for (k = 0; k <= 40; k++) { z = 2 * k
    print 9 + 4.5 * sin(pi * z / 80 * 1.3) + 1.5 * cos(2 * pi * z / 40), z } }' | revolve vase 1
awk 'BEGIN { for (k = 0; k <= 20; k++) print 60 - 25 * k / 20, 3.5 * k }' | revolve shade 0

for object in vase shade; do
  (cd "$work" &&
   "$bin/zorvik-prep" $object.obj --cells 20000 > $object.log &&
   "$bin/zorvik-batch" ${object}_prep.ply -n 2000 -e $object.pattern \
       --png "$root/docs/view-$object-window.png" --size 240x240 >> $object.log &&
   "$bin/zorvik-batch" ${object}_prep.ply -n 2000 \
       --png "$root/docs/view-$object-auto.png" --size 240x240 --view auto >> $object.log &&
   "$bin/zorvik-shape" ${object}_prep.ply $object.pattern -o $object.3mf --fit 80 \
       --png "$root/docs/view-$object-shape.png" --size 240x240 >> $object.log) || {
    echo "the $object failed:"; cat "$work/$object.log"; exit 1; }
  echo "saved docs/view-$object-window.png, -auto.png and -shape.png"
done
