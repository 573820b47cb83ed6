#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A video file through filter-host against ffmpeg's own transcode of it, in
# one run: samples/video_launch.mp4 scaled to 1080p with a sound track (60
# frames of H.264 and AAC, made once in the scratch folder), then
#
#  - `filter-host run velloran IN OUT.mp4` (decoding, filtering, x264 at CRF
#    16 and the sound copied, all in process), against
#  - `ffmpeg -i IN -c:v libx264 -crf 16 -c:a copy OUT.mp4`, and
#  - the same filter through two pipes (ffmpeg | filter-host | ffmpeg).
#
# The three run in turn, `rounds` times, so that a drift of the machine's
# speed touches each alike; each round's ratio to ffmpeg is taken, and the
# median of them counts. Everything runs in the default environment.
#
#   bench/video_file.sh [build dir (build/native)] [rounds (5)]
#
# Prints a table and writes it to bench/results/video_file.md.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
rounds=${2:-5}
build=$(cd "$build" && pwd)
host=$build/filter_host/filter-host
velloran=$build/plugins/velloran.so
for f in "$host" "$velloran"; do
    [[ -e $f ]] || { echo "video_file: $f is missing; build the native preset first" >&2; exit 1; }
done
while IFS= read -r name; do
    unset "$name"
done < <(compgen -e | grep -E '^(OMP_NUM_THREADS|YC_FREI0R_THREADS|YC_SIMD_CAP)$' || true)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clip=$scratch/clip.mp4
ffmpeg -v error -nostdin -i "$root/samples/video_launch.mp4" -f lavfi -i sine=frequency=440:duration=2.5 \
    -map 0:v -map 1:a -vf scale=1920:1080 -c:v libx264 -preset veryfast -c:a aac -shortest "$clip"

seconds() {  # seconds <command...>: the wall time of one run
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
in_process() {
    "$host" run -q "$velloran" "$clip" "$scratch/host.mp4"
}
ffmpeg_alone() {
    ffmpeg -v error -nostdin -y -i "$clip" -c:v libx264 -crf 16 -c:a copy "$scratch/ffmpeg.mp4"
}
through_pipes() {
    ffmpeg -v error -nostdin -i "$clip" -f yuv4mpegpipe - |
        "$host" run -q "$velloran" - - |
        ffmpeg -v error -nostdin -y -i - -i "$clip" -map 0:v -map 1:a -c:v libx264 -crf 16 \
            -c:a copy "$scratch/pipes.mp4"
}
median() {
    sort -g | awk '{ v[NR] = $1 } END { m = (NR + 1) / 2; printf "%.3f", (v[int(m)] + v[int(m + 0.5)]) / 2 }'
}

ratios_host="" ratios_pipes="" times_ffmpeg=""
for ((r = 0; r < rounds; ++r)); do
    t_host=$(seconds in_process)
    t_ffmpeg=$(seconds ffmpeg_alone)
    t_pipes=$(seconds through_pipes)
    ratios_host+="$(awk -v a="$t_host" -v b="$t_ffmpeg" 'BEGIN { print a / b }')"$'\n'
    ratios_pipes+="$(awk -v a="$t_pipes" -v b="$t_ffmpeg" 'BEGIN { print a / b }')"$'\n'
    times_ffmpeg+="$t_ffmpeg"$'\n'
done
host_ratio=$(printf '%s' "$ratios_host" | median)
pipes_ratio=$(printf '%s' "$ratios_pipes" | median)
ffmpeg_time=$(printf '%s' "$times_ffmpeg" | median)
holds=$(awk -v r="$host_ratio" 'BEGIN { print (r <= 1.10) ? "yes" : "no" }')

report="# A video file through filter-host, against ffmpeg's own transcode

1920x1080 H.264 with AAC sound, 60 frames; $rounds rounds, the three commands in
turn in each; $(nproc) cores; load average before the run: $(cut -d' ' -f1-3 /proc/loadavg).
Each figure is the median over the rounds of that round's ratio to
\`ffmpeg -i IN -c:v libx264 -crf 16 -c:a copy OUT.mp4\` (median $ffmpeg_time s a run).

| case | against ffmpeg alone | goal | holds |
|---|---|---|---|
| \`filter-host run velloran IN OUT.mp4\` | ${host_ratio}x | ≤ 1.10x | $holds |
| ffmpeg \| \`filter-host run velloran - -\` \| ffmpeg, through Y4M pipes | ${pipes_ratio}x | — | — |"
echo "$report"
echo "$report" > "$root/bench/results/video_file.md"
