#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The filters beside the work around them, in one run: 60 frames of 1080p
# 4:2:0 scaled from samples/video_launch.mp4, made once in the scratch folder,
# and ffmpeg's libx264 (preset veryfast, into the null muxer) as the encoder
# beside them.
#
#  - x264 alone;
#  - filter-host (Dravik, then Velloran, at their defaults) piping Y4M into
#    that encoder, against the encoder alone;
#  - the frei0r effects inside ffmpeg before the encoder, against ffmpeg's own
#    RGBA round trip before it (the effect's input and output formats);
#  - four Dravik runs started at once, against the same four one after
#    another (each writing Y4M to /dev/null);
#  - filter-host's own work: one thread, file to file, with the test plug-in
#    that leaves frames alone, against ffmpeg's round trip through 16-bit
#    4:4:4 on one thread;
#  - the Velloran frei0r effect alone in ffmpeg, in frames/s, beside ffmpeg's
#    own reading and conversion to RGBA without the effect.
# Two figures bound others: x264 reading the clip through `cat` and a pipe,
# as it reads the host's output; and ffmpeg's own part of the effect case.
#
# Each case runs `repeats` times and the shortest wall time counts (the
# machine may be shared). Everything runs in the default environment: the
# variables that steer the worker threads (OMP_NUM_THREADS,
# YC_FREI0R_THREADS, YC_SIMD_CAP) are removed first. Run it on an idle machine.
#
#   bench/pipeline.sh [build dir (build/native)] [repeats (3)]
#
# Prints a table and writes it to bench/results/pipeline.md.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
repeats=${2:-3}
build=$(cd "$build" && pwd)
host=$build/filter_host/filter-host
probe=$build/tests/filter_host/probe_plugin.so
dravik=$build/plugins/kerbastel.so
velloran=$build/plugins/velloran.so
frames=60
for f in "$host" "$probe" "$dravik" "$velloran" "$build/frei0r/dravik.so" "$build/frei0r/velloran.so"; do
    [[ -e $f ]] || { echo "pipeline: $f is missing; build the native preset first" >&2; exit 1; }
done
[[ $(ffmpeg -hide_banner -filters 2>/dev/null) == *" frei0r "* ]] ||
    { echo "pipeline: this ffmpeg has no frei0r filter" >&2; exit 1; }
[[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *" libx264 "* ]] ||
    { echo "pipeline: this ffmpeg has no libx264 encoder" >&2; exit 1; }

while IFS= read -r name; do
    unset "$name"
done < <(compgen -e | grep -E '^(OMP_NUM_THREADS|YC_FREI0R_THREADS|YC_SIMD_CAP)$' || true)
export FREI0R_PATH=$build/frei0r

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clip=$scratch/in.y4m
ffmpeg -v error -nostdin -stream_loop -1 -i "$root/samples/video_launch.mp4" \
    -vf scale=1920:1080,format=yuv420p -frames:v $frames -f yuv4mpegpipe "$clip"

x264=(-c:v libx264 -preset veryfast -f null -)

# The cases, each one command line or pipeline.
x264_alone() {
    ffmpeg -v error -nostdin -i "$clip" "${x264[@]}"
}
pipe_into_x264() {  # the clip through a pipe alone, as the host's output reaches x264
    cat "$clip" | ffmpeg -v error -nostdin -f yuv4mpegpipe -i - "${x264[@]}"
}
host_into_x264() {  # host_into_x264 <plug-in>
    "$host" run -q "$1" "$clip" - | ffmpeg -v error -nostdin -f yuv4mpegpipe -i - "${x264[@]}"
}
filter_into_x264() {  # filter_into_x264 <ffmpeg filter graph>
    ffmpeg -v error -nostdin -i "$clip" -vf "$1" "${x264[@]}"
}
four_at_once() {
    local pids=() pid
    for _ in 1 2 3 4; do
        "$host" run -q "$dravik" "$clip" - >/dev/null &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid"
    done
}
four_in_turn() {
    for _ in 1 2 3 4; do
        "$host" run -q "$dravik" "$clip" - >/dev/null
    done
}
host_own_work() {
    "$host" run -q --threads 1 "$probe" "$clip" "$scratch/host.y4m"
}
ffmpeg_round_trip() {
    ffmpeg -v error -nostdin -threads 1 -filter_threads 1 -i "$clip" \
        -vf format=yuv444p16le,format=yuv420p -f yuv4mpegpipe -y "$scratch/ffmpeg.y4m"
}
frei0r_alone() {
    ffmpeg -v error -nostdin -i "$clip" -vf frei0r=velloran -f null -
}
rgba_alone() {  # ffmpeg's own part of the case above: reading and converting to RGBA
    ffmpeg -v error -nostdin -i "$clip" -vf format=rgba -f null -
}

source "$root/bench/best_seconds.sh"

calc() {  # calc <awk expression over a, b> a b: the value with two decimals
    awk -v a="$2" -v b="$3" "BEGIN { printf \"%.2f\", $1 }"
}
ms() {  # ms <seconds>
    awk -v s="$1" 'BEGIN { printf "%.0f ms", 1000 * s }'
}

# row <case> <measured> <goal text> <figure against its goal: at most 1.00 when the goal holds>
row() {
    local holds=""
    [[ -n $4 ]] && holds=$(awk -v r="$4" 'BEGIN { print (r <= 1.0 ? "yes" : "no") }')
    echo "| $1 | $2 | $3 | ${4:-—} | ${holds:-—} |"
}

echo "pipeline: $frames frames of 1920x1080 4:2:0, best of $repeats" >&2
table="| case | measured | goal | against the goal | holds |
|---|---|---|---|---|"

alone=$(best_seconds x264_alone)
table+=$'\n'$(row "x264 alone" "$(ms "$alone")" "—" "")

# x264 reading a pipe instead of a file: what any filter in front of it pays.
piped=$(best_seconds pipe_into_x264)
table+=$'\n'$(row "the clip through \`cat\` piped into x264 ($(ms "$piped")), against x264 alone" \
    "$(calc 'a / b' "$piped" "$alone")x" "—" "")

for plugin in Dravik:"$dravik" Velloran:"$velloran"; do
    s=$(best_seconds host_into_x264 "${plugin#*:}")
    ratio=$(calc 'a / b' "$s" "$alone")
    table+=$'\n'$(row "\`filter-host run\` ${plugin%%:*} piped into x264 ($(ms "$s")), against x264 alone ($(calc 'a / b' "$s" "$piped")x against \`cat\` piped into it)" \
        "${ratio}x" "≤ 1.2x" "$(calc 'a / 1.2' "$ratio" 0)")
done

rgba=$(best_seconds filter_into_x264 format=rgba,format=yuv420p)
for effect in dravik velloran; do
    s=$(best_seconds filter_into_x264 "frei0r=$effect")
    ratio=$(calc 'a / b' "$s" "$rgba")
    table+=$'\n'$(row "\`-vf frei0r=$effect\` into x264 ($(ms "$s")), against \`-vf format=rgba,format=yuv420p\` ($(ms "$rgba"))" \
        "${ratio}x" "≤ 1.2x" "$(calc 'a / 1.2' "$ratio" 0)")
done

together=$(best_seconds four_at_once)
in_turn=$(best_seconds four_in_turn)
ratio=$(calc 'a / b' "$together" "$in_turn")
table+=$'\n'$(row "four \`filter-host run\` Dravik at once ($(ms "$together")), against the four one after another ($(ms "$in_turn"))" \
    "${ratio}x" "≤ 0.8x" "$(calc 'a / 0.8' "$ratio" 0)")

own=$(best_seconds host_own_work)
theirs=$(best_seconds ffmpeg_round_trip)
own_ms=$(calc "a * 1000 / $frames" "$own" 0)
theirs_ms=$(calc "a * 1000 / $frames" "$theirs" 0)
table+=$'\n'$(row "filter-host's own work per frame, one thread, file to file, a plug-in that returns its input, against ffmpeg's \`format=yuv444p16le,format=yuv420p\` on one thread" \
    "$own_ms vs $theirs_ms ms" "≤ 1.0x" "$(calc 'a / b' "$own" "$theirs")")

# The effect managed about 40 frames/s when its conversions ran on the
# calling thread alone; the goal is four times that.
s=$(best_seconds frei0r_alone)
fps=$(calc "$frames / a" "$s" 0)
ceiling=$(calc "$frames / a" "$(best_seconds rgba_alone)" 0)
table+=$'\n'$(row "\`ffmpeg -vf frei0r=velloran -f null -\` alone (ffmpeg's own part, \`-vf format=rgba -f null -\`: $ceiling frames/s)" \
    "$fps frames/s ($(calc 'a / 40' "$fps" 0)x of 40)" "≥ 160 frames/s (4x)" "$(calc '160 / a' "$fps" 0)")

report="# Filters beside their encoder and each other, 1920x1080 4:2:0, $frames frames

Best of $repeats runs (wall time); $(nproc) cores; load average before the run: $(cut -d' ' -f1-3 /proc/loadavg).
Default environment: no OMP_NUM_THREADS, YC_FREI0R_THREADS or YC_SIMD_CAP variable.
Source: samples/video_launch.mp4 scaled to 1080p; x264 is \`ffmpeg … -c:v libx264 -preset veryfast -f null -\`.
\"Against the goal\" is the figure divided by its goal (the goal divided by the
figure for frames/s): at most 1.00 where the goal holds.

$table"
echo "$report"
mkdir -p "$root/bench/results"
echo "$report" >"$root/bench/results/pipeline.md"
