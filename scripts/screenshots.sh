#!/bin/sh
# Takes the two README pictures from the running program on the shipped torus:
#   docs/window-random.png  random stripes (initiator count 0)
#   docs/window-picked.png  stripes grown from two white and two black cells
# Runs on a virtual X server of its own. Usage:
#   scripts/screenshots.sh [path/to/zorvik]     (default: build/bin/zorvik)
# Environment: MESH (default examples/torus.ply), SECONDS_RUN (default 20),
# SHOTS (default "random picked"; "random" takes the first only), RANDOM_PNG
# (default window-random.png), VIEW_KEYS (the keys pressed before the shot,
# default "w w w w", a tilt of 40 degrees about x).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${ZORVIK_IN_XVFB:-}" ]; then
  ZORVIK_IN_XVFB=1 exec "$root/tests/support/with-xvfb.sh" "$0" "$@"
fi
zorvik=$(realpath "${1:-$root/build/bin/zorvik}")
mesh=$(realpath "${MESH:-$root/examples/torus.ply}")
run=${SECONDS_RUN:-20}
shots=${SHOTS:-random picked}
randompng=${RANDOM_PNG:-window-random.png}
viewkeys=${VIEW_KEYS:-w w w w}
[ -x "$zorvik" ] || { echo "no program at $zorvik (build it first)"; exit 1; }
mkdir -p "$root/docs"

# The mesh goes to a scratch folder: the program saves its derived copy
# beside the input, and that copy does not belong in examples/.
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$mesh" "$work/mesh.ply"

waitfor() {  # waitfor TEXT: until the console shows TEXT (30 s at most)
  i=0
  until grep -qF -- "$1" "$work/out.txt" 2>/dev/null; do
    i=$((i + 1)); [ $i -le 300 ] || { echo "no \"$1\" from the program:"; cat "$work/out.txt"; exit 1; }
    sleep 0.1
  done
}

# shoot ANSWER PNG [x y button]...: starts the program, answers the prompt,
# clicks the given window positions (in a 500 by 500 window), starts the
# simulation when cells were picked, lets it run, tilts the view and saves
# the window.
shoot() {
  answer=$1 png=$2; shift 2
  rm -f "$work/in" "$work/out.txt"; mkfifo "$work/in"
  (cd "$work" && exec "$zorvik" mesh.ply <"$work/in" >"$work/out.txt") &
  pid=$!
  exec 3>"$work/in"
  waitfor "[0 = random stripes] "
  echo "$answer" >&3
  win=$(xdotool search --sync --onlyvisible --name '^Quillmere$' | head -n 1)
  xdotool windowsize --sync "$win" 500 500
  sleep 0.5
  while [ $# -ge 3 ]; do
    xdotool mousemove --window "$win" "$1" "$2" click "$3"
    shift 3
    sleep 0.3
  done
  if [ "$answer" -gt 0 ]; then
    waitfor "Stripe initiators set."
    xdotool key space
  fi
  sleep "$run"
  for k in $viewkeys; do xdotool key "$k"; done
  sleep 0.5
  import -window "$win" "$root/docs/$png"
  xdotool key q
  wait "$pid" || true
  pid=""
  exec 3>&-
  grep -E "Setting cell|running" "$work/out.txt" || true
  echo "saved docs/$png"
}

shoot 0 "$randompng"
case "$shots" in *picked*)
  # Two white (left button) and two black (right button) cells on the ring.
  shoot 4 window-picked.png 410 250 1  90 250 1  250 90 3  250 410 3 ;;
esac
