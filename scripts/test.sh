#!/bin/sh
# Installs what is missing, then builds and runs every test twice: in the
# optimised build and in the AddressSanitizer + UndefinedBehaviorSanitizer
# build. Window tests start and stop their own virtual X server.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DZORVIK_WERROR=ON
ninja -C build
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DZORVIK_SANITIZE=ON -DZORVIK_WERROR=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build-asan
ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
