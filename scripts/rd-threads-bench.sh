#!/bin/sh
# The model's steps per second against its thread count (1, 2, 4, 8, every
# core, and the default, auto) at about 10 thousand, 100 thousand and 1 million
# cells: once on the machine as it is (run it idle), once with every core kept
# busy by another process (one busy loop per core). Prints the README's table:
# steps per second, the default's count after measuring, and how far the
# default falls short of the best count of its row.
set -eu
cd "$(dirname "$0")/.."
bench=${1:-build/bench/rd/rd_threads_bench}
[ -x "$bench" ] || { echo "no $bench: build first (ninja -C build)"; exit 1; }
out=$(mktemp -d)
trap 'kill $busy 2>/dev/null || true; rm -rf "$out"' EXIT INT TERM
busy=""

"$bench" --benchmark_format=csv 2>/dev/null > "$out/idle.csv"
for k in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  busy="$busy $!"
done
"$bench" --benchmark_format=csv 2>/dev/null > "$out/loaded.csv"
kill $busy; busy=""

echo "| cells | machine | 1 | 2 | 4 | 8 | all ($(nproc)) | default | default's count | default vs best |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for load in idle loaded; do
  awk -F, -v load="$load" '
    /^"steps\// {
      split($1, n, "/"); size = n[2]; t = n[4]
      rate[size, t] = $13; settled[size, t] = $12
      if (!(size in seen)) { seen[size] = 1; order[++sizes] = size }
    }
    END {
      for (k = 1; k <= sizes; ++k) {
        s = order[k]; best = 0
        for (t in rate) {}
        split("1 2 4 8 -1", ts, " ")
        for (i = 1; i <= 5; ++i) if (rate[s, ts[i]] > best) best = rate[s, ts[i]]
        printf "| %s | %s |", s, load
        for (i = 1; i <= 5; ++i) printf " %.0f |", rate[s, ts[i]]
        printf " %.0f | %d | %+.0f%% |\n", rate[s, 0], settled[s, 0], 100 * (rate[s, 0] / best - 1)
      }
    }' "$out/$load.csv"
done
