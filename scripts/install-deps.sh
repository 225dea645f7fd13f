#!/bin/sh
# Installs every Debian 12 package that the build, the program, the tests and
# the benchmarks need, and the npm package of Khronos' glTF validator into
# tools/node of the project (the tests of the glTF writer drive it). Installs
# only what is missing; runs apt-get as root, or through sudo when not root.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
pkgs="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
      freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libpng-dev
      libegl-dev libegl-mesa0
      xvfb xauth xdotool x11-utils imagemagick
      googletest libgtest-dev libgmock-dev libbenchmark-dev libomp-dev
      valgrind
      libassimp-dev libcgal-dev libeigen3-dev libcli11-dev libcairo2-dev libfreetype-dev fonts-dejavu-core
      parallel ffmpeg help2man man-db dpkg-dev file lintian
      libzip-dev prusa-slicer admesh"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Node.js for the validator: the machine's own when there is one.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

validator=2.0.0-dev.3.10
if ! grep -qs "\"version\": \"$validator\"" "$here/tools/node/node_modules/gltf-validator/package.json"; then
  echo "Installing gltf-validator@$validator into tools/node"
  npm install --silent --no-audit --no-fund --prefix "$here/tools/node" "gltf-validator@$validator" >/dev/null
fi
