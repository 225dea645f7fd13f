#!/bin/sh
# Makes docs/meshlab-coloured-ply.png: the shipped torus grown for 3000 steps,
# written with zorvik-batch --ply and opened in MeshLab on a private virtual X
# server. Needs Debian's meshlab package (not installed by install-deps.sh).
# Usage: scripts/meshlab-picture.sh [path/to/zorvik-batch]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$root/build/bin/zorvik-batch}")
command -v meshlab >/dev/null || { echo "meshlab is not installed (apt-get install meshlab)"; exit 1; }
work=$(mktemp -d)
xpid=""; mpid=""
trap '[ -n "$mpid" ] && kill $mpid 2>/dev/null; [ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/examples/torus.ply" "$work/torus.ply"
(cd "$work" && "$batch" torus.ply -n 3000 --ply stripes.ply >/dev/null)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" LIBGL_ALWAYS_SOFTWARE=1
meshlab "$work/stripes.ply" >/dev/null 2>&1 &
mpid=$!
win=$(xdotool search --sync --onlyvisible --name 'MeshLab' | head -n 1)
xdotool windowsize --sync "$win" 1000 700
xdotool windowmove "$win" 0 0
sleep 5
mkdir -p "$root/docs"
import -window root -crop 1000x700+0+0 -resize 700x490 "$root/docs/meshlab-coloured-ply.png"
echo "saved docs/meshlab-coloured-ply.png"
