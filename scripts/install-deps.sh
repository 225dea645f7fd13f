#!/bin/sh
# Installs every Debian 12 package that the build, the program, the tests and
# the benchmarks need. Installs only what is missing; runs apt-get as root, or
# through sudo when not root.
set -eu
pkgs="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
      freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libpng-dev
      libegl-dev libegl-mesa0
      xvfb xauth xdotool x11-utils imagemagick
      googletest libgtest-dev libgmock-dev libbenchmark-dev libomp-dev
      valgrind
      libassimp-dev libcgal-dev libcli11-dev libcairo2-dev libfreetype-dev fonts-dejavu-core
      parallel ffmpeg help2man man-db dpkg-dev file lintian
      prusa-slicer"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
