#!/bin/sh
# Builds the Debian package dist/zorvik_<version>_<arch>.deb: a release build
# (no sanitizers, tests or benchmarks) with Debian's hardening flags, packed
# by CPack from the install rules, then checked by lintian.
# Install it with: apt install ./dist/zorvik_*.deb
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build-package

# The flags Debian's own packages are built with (stack protector, fortified
# string functions, read-only relocations bound at start-up).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZORVIK_SANITIZE=OFF -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF -DZORVIK_FUZZ=OFF \
      -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
      -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
ninja -C "$build"

rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"
mkdir -p dist
rm -f dist/zorvik_*.deb
cp "$build"/cpack/zorvik_*.deb dist/
deb=$(ls dist/zorvik_*.deb)
echo "Built $deb"

# Errors fail the script; warnings and notes (I:) are shown.
lintian --fail-on error --display-info "$deb"
