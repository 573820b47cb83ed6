#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the frei0r effects cost inside ffmpeg beyond the filter itself.
#
# The effect's own cost per frame is found by frame counts, so that ffmpeg's
# start and the clip's first frames fall out:
#   ((-vf frei0r=X, 500 frames) - (the same, 20 frames))
#   - ((-vf format=rgba, 500 frames) - (the same, 20 frames)),  over 480 frames,
# that is, the effect's work on a frame that ffmpeg has already turned into
# RGBA. The filter alone is the plug-in sent the same size of anime frame
# back to back on all cores (bench/back_to_back.cpp). The clips are the anime
# sample scaled to 1080p and 2160p, 4:2:0 Y4M of 140 frames, read from the
# page cache, looped.
# Page faults and context switches per frame come from the same frame
# counts under `perf stat` (one run each). Then the RGBA kernels alone
# against a memory copy (bench/rgba_conversions.cpp), one thread.
#
#   bench/frei0r_cost.sh [build dir (build/native)] [repeats (3)]
#
# Prints a table and writes it to bench/results/frei0r_cost.md. Run it on an
# idle machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
repeats=${2:-3}
build=$(cd "$build" && pwd)
driver=$build/bench/back_to_back
for f in "$driver" "$build/bench/rgba_conversions" "$build/plugins/kerbastel.so" \
    "$build/plugins/velloran.so" \
    "$build/frei0r/dravik.so" "$build/frei0r/velloran.so"; do
    [[ -f $f ]] || { echo "frei0r_cost: $f is missing; build first" >&2; exit 1; }
done
while IFS= read -r name; do
    unset "$name"
done < <(compgen -e | grep -E '^(OMP_|GOMP_|YC_FREI0R_THREADS$|YC_SIMD_CAP$)' || true)
export FREI0R_PATH=$build/frei0r
# shellcheck source=bench/best_seconds.sh
source "$root/bench/best_seconds.sh"

clips=$build/bench-clips
mkdir -p "$clips"
for h in 1080 2160; do
    clip=$clips/anime_$h.y4m
    [[ -s $clip ]] && continue
    ffmpeg -v error -nostdin -y -loop 1 -i "$root/samples/anime_concert.png" \
        -vf "scale=$((h * 16 / 9)):-2:flags=bicubic,crop=iw:$h,format=yuv420p" \
        -frames:v 140 -f yuv4mpegpipe "$clip.part"
    mv "$clip.part" "$clip"
done

# Frame counts of the long and the short runs: the difference is long
# enough that a run's noise is small against it.
long_frames=500
short_frames=20
counted_frames=$((long_frames - short_frames))

through() { # clip, filter graph, frames
    ffmpeg -v error -nostdin -stream_loop -1 -i "$1" -vf "$2" -frames:v "$3" -f null -
}

ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }

# counted <event> <clip> <filter graph> <frames>: perf's count of the event
# over one run.
counted() {
    local event=$1
    shift
    perf stat -x, -e "$event" -- ffmpeg -v error -nostdin -stream_loop -1 -i "$1" -vf "$2" \
        -frames:v "$3" -f null - 2>&1 >/dev/null | awk -F, -v e="$event" '$3 == e { print $1 }'
}
# per_frame <event> <clip> <filter graph>: the event's count a frame of the
# graph beyond format=rgba, by the frame counts above.
per_frame() {
    local a b c d
    a=$(counted "$1" "$2" "$3" $long_frames)
    b=$(counted "$1" "$2" "$3" $short_frames)
    c=$(counted "$1" "$2" format=rgba $long_frames)
    d=$(counted "$1" "$2" format=rgba $short_frames)
    awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v n=$counted_frames \
        'BEGIN { printf "%.1f", ((a - b) - (c - d)) / n }'
}

table="| effect | frame | effect's own cost, ms/frame | the filter alone, ms/frame | ratio (≤ 1.5x) | page faults per frame | context switches per frame |
|---|---|---|---|---|---|---|"
fps_line=""
for h in 1080 2160; do
    clip=$clips/anime_$h.y4m
    w=$((h * 16 / 9))
    rgba_long=$(best_seconds through "$clip" format=rgba $long_frames)
    rgba_short=$(best_seconds through "$clip" format=rgba $short_frames)
    for pair in dravik:kerbastel velloran:velloran; do
        effect=${pair%%:*} plugin=${pair##*:}
        long=$(best_seconds through "$clip" "frei0r=$effect" $long_frames)
        short=$(best_seconds through "$clip" "frei0r=$effect" $short_frames)
        own=$(awk -v a="$long" -v b="$short" -v c="$rgba_long" -v d="$rgba_short" \
            -v n=$counted_frames 'BEGIN { printf "%.6f", ((a - b) - (c - d)) / n }')
        alone=$("$driver" "$build/plugins/$plugin.so" --frames 200 --size "${w}x$h" |
            sed -n 's/.*ms_per_frame=\([0-9.]*\).*/\1/p')
        ratio=$(awk -v o="$own" -v a="$alone" 'BEGIN { printf "%.2f", o * 1000 / a }')
        faults=$(per_frame page-faults "$clip" "frei0r=$effect")
        switches=$(per_frame context-switches "$clip" "frei0r=$effect")
        table+=$'\n'"| $effect | ${w}x$h | $(ms "$own") | $alone | ${ratio}x | $faults | $switches |"
        if [[ $effect == velloran && $h == 1080 ]]; then
            fps_line="\`ffmpeg -vf frei0r=velloran -f null -\` at 1080p: \
$(awk -v a="$long" -v b="$short" -v n=$counted_frames 'BEGIN { printf "%.0f", n / (a - b) }') \
frames/s once started (by the frame counts), against \
$(awk -v a="$rgba_long" -v b="$rgba_short" -v n=$counted_frames \
                'BEGIN { printf "%.0f", n / (a - b) }') frames/s for \`-vf format=rgba\` alone; \
$(awk -v s="$long" -v n=$long_frames 'BEGIN { printf "%.0f", n / s }') against \
$(awk -v s="$rgba_long" -v n=$long_frames 'BEGIN { printf "%.0f", n / s }') frames/s over whole \
runs of $long_frames frames (ffmpeg's start and the Y4M reading included)."
        fi
    done
done

report="# The frei0r effects' own cost inside ffmpeg

$(nproc) cores; load average before the run: $(cut -d' ' -f1-3 /proc/loadavg); best of $repeats runs.
Default environment (no OMP_*, GOMP_*, YC_FREI0R_THREADS or YC_SIMD_CAP variable).

$table

$fps_line

The RGBA kernels alone, one thread, 1080p frame and a run that stays in cache
(\`build/native/bench/rgba_conversions\`; copy: memcpy of the bytes each one writes):

$("$build/bench/rgba_conversions")"
echo "$report"
mkdir -p "$root/bench/results"
echo "$report" >"$root/bench/results/frei0r_cost.md"
