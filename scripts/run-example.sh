#!/bin/sh
# Installs what is missing, builds the program and opens it on a shipped
# example mesh. Further arguments are passed on (e.g. -p params.txt).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build zorvik
exec build/bin/zorvik "${MESH:-examples/torus.ply}" "$@"
