#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# File-to-file speed of filter-host on a 1080p 4:2:0 8-bit Y4M clip (60
# frames of ffmpeg's testsrc2, made once in the scratch folder): the test
# probe plug-in that leaves frames alone (the host's own share), Dravik and
# Velloran at their defaults, each on 1 thread and on every core; and in the
# same run ffmpeg's round trip through 16-bit 4:4:4 on one thread. Each case
# runs `repeats` times; the best wall time counts (the machine may be shared).
#
#   bench/file_to_file.sh [build dir (build/native)] [repeats (3)]
#
# Prints a table and writes it to bench/results/file_to_file.md.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
repeats=${2:-3}
host=$build/filter_host/filter-host
probe=$build/tests/filter_host/probe_plugin.so
frames=60
cores=$(nproc)
for f in "$host" "$probe" "$build/plugins/kerbastel.so" "$build/plugins/velloran.so"; do
    [[ -e $f ]] || { echo "file_to_file: $f is missing; build the native preset first" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clip=$scratch/clip.y4m
ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v $frames -pix_fmt yuv420p \
    -f yuv4mpegpipe "$clip"

source "$root/bench/best_seconds.sh"

row() {  # row <label> <seconds>
    awk -v l="$1" -v s="$2" -v n=$frames \
        'BEGIN { printf "| %s | %.2f | %.1f | %.2f |\n", l, s, n / s, 1000 * s / n }'
}

table="| case | seconds for $frames frames | frames/s | ms/frame |
|---|---|---|---|"
for threads in 1 "$cores"; do
    for plugin in probe:"$probe" dravik:"$build/plugins/kerbastel.so" velloran:"$build/plugins/velloran.so"; do
        name=${plugin%%:*}
        path=${plugin#*:}
        s=$(best_seconds "$host" run -q --threads "$threads" "$path" "$clip" "$scratch/out.y4m")
        table+=$'\n'$(row "filter-host, $name, $threads thread(s)" "$s")
    done
done
s=$(best_seconds ffmpeg -v error -nostdin -threads 1 -filter_threads 1 -i "$clip" \
    -vf format=yuv444p16le,format=yuv420p -f yuv4mpegpipe -y "$scratch/ffmpeg.y4m")
table+=$'\n'$(row "ffmpeg format=yuv444p16le,format=yuv420p, 1 thread" "$s")
s=$(best_seconds ffmpeg -v error -nostdin -threads 1 -filter_threads 1 -i "$clip" -f yuv4mpegpipe -y "$scratch/ffmpeg.y4m")
table+=$'\n'$(row "ffmpeg copy (no filter), 1 thread" "$s")

report="# filter-host file to file, 1920x1080 4:2:0 8-bit, $frames frames

Best of $repeats runs; $cores cores; load average before the run: $(cut -d' ' -f1-3 /proc/loadavg).
The probe plug-in leaves every frame as it is: its rows are the host's own cost.

$table"
echo "$report"
mkdir -p "$root/bench/results"
echo "$report" >"$root/bench/results/file_to_file.md"
