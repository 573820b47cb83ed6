#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the benchmarks (Release, in build/bench), runs them and writes
# bench/results/results.md (tables and ratios) and bench/results/fps.png
# (frames per second per filter case and thread count). The raw Google
# Benchmark output they are made from stays out of the repository, in
# build/bench/raw (YC_BENCH_RAW names another folder), where each run
# replaces its own files.
# YC_BENCH_MIN_TIME sets Google Benchmark's minimum time per case (seconds),
# YC_BENCH_REPETITIONS how many runs of each case give the median;
# YC_BENCH_FILTER (a regular expression) runs only the cases it matches.
# YC_BENCH_PIPELINE=1 also runs bench/pipeline.sh on the native build (the
# filters beside an encoder and beside each other; bench/results/pipeline.md),
# building what it needs first.
# YC_BENCH_POOL=1 also runs bench/pool.sh (the filters sent frames back to
# back, with the workers as built and with workers that never sleep, and an
# idle pool beside an encoder; bench/results/pool.md).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=build/bench
out=bench/results
raw=${YC_BENCH_RAW:-$build/raw}
min_time=${YC_BENCH_MIN_TIME:-0.2}
# Each case runs this many times and the median counts: a virtual machine's
# neighbours can stall one run.
repetitions=${YC_BENCH_REPETITIONS:-3}
filter=${YC_BENCH_FILTER:-.}
unset YC_SIMD_CAP

cmake --preset native -B "$build" -DCMAKE_BUILD_TYPE=Release -DYC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target curvature_smooth_bench line_sharpen_bench

# Only this script's own raw files: the folder may also hold the host's.
rm -rf "$raw"/{curvature_smooth,line_sharpen}.* "$raw/memory"
mkdir -p "$raw"
for suite in curvature_smooth line_sharpen; do
    echo "== $suite" >&2
    "$build/bench/${suite}_bench" --benchmark_min_time="$min_time" --benchmark_filter="$filter" \
        --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
        --benchmark_out="$raw/$suite.json" --benchmark_out_format=json \
        2>"$raw/$suite.stderr"
done

# What a filter allocates for one 4K frame, each measured first thing in a
# process of its own, before earlier cases have left freed memory around.
mkdir -p "$raw/memory"
"$build/bench/curvature_smooth_bench" --benchmark_filter='^curvature_smooth/frame/heavy/line_art/3840x2160/threads:1' \
    --benchmark_min_time=0 --benchmark_out="$raw/memory/curvature_smooth.json" --benchmark_out_format=json \
    >/dev/null 2>&1
"$build/bench/line_sharpen_bench" --benchmark_filter='^line_sharpen/frame/default/line_art/3840x2160/threads:1' \
    --benchmark_min_time=0 --benchmark_out="$raw/memory/line_sharpen.json" --benchmark_out_format=json \
    >/dev/null 2>&1

python3 bench/report.py "$out" "$raw"
gnuplot -e "data='$out/fps.dat'; out='$out/fps.png'" bench/fps.gp
echo "Wrote $out/results.md and $out/fps.png from $raw"

if [[ ${YC_BENCH_PIPELINE:-0} == 1 ]]; then
    cmake --preset native >/dev/null
    cmake --build --preset native -j "$(nproc)" --target filter-host kerbastel velloran probe_plugin \
        frei0r_dravik frei0r_velloran
    bash bench/pipeline.sh build/native "$repetitions" >/dev/null
    echo "Wrote $out/pipeline.md"
fi

if [[ ${YC_BENCH_POOL:-0} == 1 ]]; then
    bash bench/pool.sh "$repetitions" >/dev/null
    echo "Wrote $out/pool.md"
fi
