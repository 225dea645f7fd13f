#!/bin/sh
# Fuzzes the PLY reader with libFuzzer (clang, AddressSanitizer + UBSan) for a
# bounded time. Usage: scripts/fuzz.sh [seconds]   (default 60)
# The growing corpus is kept in fuzz/corpus-run/ (not versioned); inputs that
# crash are written to build-fuzz/artifacts/. Exits non-zero when one is found.
set -eu
seconds=${1:-60}
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: the time must be a whole number of seconds, not '$seconds'"; exit 2;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZORVIK_FUZZ=ON \
    -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j2 ply_read_fuzz
corpus="$root/fuzz/corpus-run"
# Every input runs in milliseconds; the hang limit is generous because on a
# loaded machine a process can stall for seconds inside an ordinary system call.
mkdir -p "$corpus" "$build/artifacts"
exec "$build/fuzz/ply_read_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -max_len=8192 -dict="$root/fuzz/ply.dict" -artifact_prefix="$build/artifacts/" \
    -print_final_stats=1 "$corpus" "$root/tests/ply/fixtures"
