#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The process's workers against workers that never sleep, in one run.
#
# Builds the plug-ins twice, as shipped (build/bench) and with YC_POOL_SPIN=ON
# (build/bench-spin: idle workers spin instead of sleeping, the fastest a
# pool can start a frame), and sends each plug-in the 1080p anime frame back
# to back as a host does (bench/back_to_back.cpp: copy the frame into the
# host's buffer, filter it, next), and with no gap at all between the calls
# (--no-copy: each call filters what the last one left). Each filter runs on
# all cores and on two (`taskset -c 0,1`); the two builds take turns, run
# after run, so that a neighbour's load falls on both alike. Reports the
# median over the runs of each run's median time per filter call, and
# context switches and page faults per frame (the whole process's,
# getrusage).
#
# Then the neighbour: ffmpeg's libx264 encoding 1080p on every core, alone
# and beside each build's plug-in sent a frame every 40 ms (a player's pace:
# the pool sleeps between frames) and every 4 ms (the workers spin through
# the gaps). Its wall time shows what an idle pool takes from the encoder.
#
#   bench/pool.sh [runs (5)]
#
# Prints the tables and writes them to bench/results/pool.md. Run it on an
# idle machine: other processes' load shows up in both builds' figures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
runs=${1:-5}
frames=300

while IFS= read -r name; do
    unset "$name"
done < <(compgen -e | grep -E '^(OMP_NUM_THREADS|YC_FREI0R_THREADS|YC_SIMD_CAP)$' || true)

cmake --preset native -B build/bench -DCMAKE_BUILD_TYPE=Release -DYC_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target back_to_back kerbastel velloran >/dev/null
cmake --preset native -B build/bench-spin -DCMAKE_BUILD_TYPE=Release -DYC_BUILD_TESTS=OFF \
    -DYC_POOL_SPIN=ON >/dev/null
cmake --build build/bench-spin -j "$(nproc)" --target kerbastel velloran >/dev/null
driver=build/bench/bench/back_to_back

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# field <name> <line>: the value of name=value in a driver's line.
field() {
    sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"
}
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((run = 1; run <= runs; ++run)); do
    echo "pool: run $run of $runs" >&2
    for cpus in all 0,1; do
        pin=()
        [[ $cpus == all ]] || pin=(taskset -c "$cpus")
        for plugin in kerbastel velloran; do
            builds=(bench bench-spin)
            ((run % 2)) || builds=(bench-spin bench)
            for build in "${builds[@]}"; do
                for gap in copy none; do
                    options=()
                    [[ $gap == copy ]] || options=(--no-copy)
                    line=$("${pin[@]}" "$driver" "build/$build/plugins/$plugin.so" \
                        --frames $frames "${options[@]}")
                    key=$scratch/$cpus.$plugin.$gap.$build
                    field ms_per_frame "$line" >>"$key.ms"
                    field cs_per_frame "$line" >>"$key.cs"
                    field voluntary_cs_per_frame "$line" >>"$key.vcs"
                    field faults_per_frame "$line" >>"$key.faults"
                done
            done
        done
    done
done

name_of() { [[ $1 == kerbastel ]] && echo Dravik || echo Velloran; }
calc() { awk -v a="$2" -v b="$3" "BEGIN { printf \"%.2f\", $1 }"; }

table="| filter | cores | between calls | sleeping workers, ms/frame | spinning workers, ms/frame | sleeping / spinning (≤ 1.10x) | context switches per frame, sleeping (≤ 2) | of which voluntary | spinning | of which voluntary | page faults per frame, sleeping |
|---|---|---|---|---|---|---|---|---|---|---|"
for cpus in all 0,1; do
    for plugin in kerbastel velloran; do
        for gap in copy none; do
            key=$scratch/$cpus.$plugin.$gap
            ms=$(median <"$key.bench.ms")
            spin_ms=$(median <"$key.bench-spin.ms")
            cs=$(median <"$key.bench.cs")
            spin_cs=$(median <"$key.bench-spin.cs")
            vcs=$(median <"$key.bench.vcs")
            spin_vcs=$(median <"$key.bench-spin.vcs")
            faults=$(median <"$key.bench.faults")
            cores=$([[ $cpus == all ]] && nproc || echo "2 (taskset -c 0,1)")
            between=$([[ $gap == copy ]] && echo "a frame copy" || echo "nothing")
            table+=$'\n'"| $(name_of $plugin) | $cores | $between | $(calc a "$ms" 0) | $(calc a "$spin_ms" 0) | $(calc 'a / b' "$ms" "$spin_ms")x | $(calc a "$cs" 0) | $(calc a "$vcs" 0) | $(calc a "$spin_cs" 0) | $(calc a "$spin_vcs" 0) | $(calc a "$faults" 0) |"
        done
    done
done

# The neighbour: x264 on every core over 240 frames of the sample clip.
clip=$scratch/in.y4m
ffmpeg -v error -nostdin -stream_loop -1 -i samples/video_launch.mp4 \
    -vf scale=1920:1080,format=yuv420p -frames:v 240 -f yuv4mpegpipe "$clip"
x264_seconds() {
    local start end
    start=$(date +%s.%N)
    ffmpeg -v error -nostdin -i "$clip" -c:v libx264 -preset veryfast -f null -
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
beside() {  # beside <build> <ms>: x264's time with the plug-in sent a frame every <ms>
    "$driver" "build/$1/plugins/velloran.so" --frames 100000 --every-ms "$2" >/dev/null &
    local pid=$!
    sleep 1
    x264_seconds
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
# A player's pace (25 frames/s: the pool sleeps between frames), and frames
# a little over twice the filter's time apart (its workers spin through the
# gaps, up to 2 ms).
paces="40 4"
for ((run = 1; run <= runs; ++run)); do
    echo "pool: neighbour run $run of $runs" >&2
    x264_seconds >>"$scratch/x264.alone"
    for every in $paces; do
        beside bench "$every" >>"$scratch/x264.bench.$every"
        beside bench-spin "$every" >>"$scratch/x264.bench-spin.$every"
    done
done
alone=$(median <"$scratch/x264.alone")
neighbour="| x264 (240 frames, 1080p, every core) | seconds | against alone |
|---|---|---|
| alone | $(calc a "$alone" 0) | 1.00x |"
for every in $paces; do
    for build in bench bench-spin; do
        s=$(median <"$scratch/x264.$build.$every")
        kind=$([[ $build == bench ]] && echo sleeping || echo spinning)
        neighbour+=$'\n'"| beside Velloran sent a frame every $every ms, $kind workers | $(calc a "$s" 0) | $(calc 'a / b' "$s" "$alone")x |"
    done
done

report="# The workers: sleeping against spinning

$runs runs, the two builds in turn; medians. $(nproc) cores; load average before the run: $load_before.
Default environment (no OMP_NUM_THREADS, YC_FREI0R_THREADS or YC_SIMD_CAP variable).

## Frames back to back

Each run: $frames frames of the 1080p anime frame (samples/anime_concert.png), default settings,
each copied into the host's buffer and filtered (\`build/bench/bench/back_to_back <plug-in> --frames $frames\`),
and with nothing between the calls (the same with \`--no-copy\`: each call filters what the last one left).
Time is the median filter call of the run; context switches are the process's over all frames
(getrusage): voluntary ones are threads going to sleep; the others are the system taking a CPU
away, or a spinning thread offering it to another process's waiting thread, and come from the
machine's other load.

$table

## An idle pool beside an encoder

Velloran is sent a frame every 40 ms, then every 4 ms (\`back_to_back <plug-in> --every-ms N\`),
while \`ffmpeg -i <240 frames of 1080p> -c:v libx264 -preset veryfast -f null -\` runs; the
figures include the filter's own work (about 1.5 ms of 8 cores a frame).

$neighbour"
echo "$report"
mkdir -p bench/results
echo "$report" >bench/results/pool.md
