#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# melt runs one effect over the first frames of a clip headless, writes one
# PNG per frame, and one of them is the bytes filter-host gives for the same
# frame as melt decodes it.
# Usage: melt_matches_host.sh MELT FFMPEG FILTER_HOST PLUGIN EFFECT_DIR EFFECT CLIP FRAMES [melt properties...] -- [filter-host settings...]
set -euo pipefail
melt=$1 ffmpeg=$2 host=$3 plugin=$4 effect_dir=$5 effect=$6 clip=$7 frames=$8
shift 8
properties=()
while (($#)) && [[ "$1" != -- ]]; do properties+=("$1"); shift; done
(($#)) && shift

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export FREI0R_PATH=$effect_dir

# The avformat consumer writes numbered PNGs, the first as 001; RGBA all the
# way keeps melt from converting the frame after the effect.
consumer=(vcodec=png mlt_image_format=rgba pix_fmt=rgba)
"$melt" -quiet "$clip" in=0 out=$((frames - 1)) -filter "frei0r.$effect" "${properties[@]}" \
    -consumer "avformat:$dir/effect%03d.png" "${consumer[@]}" </dev/null
written=$(find "$dir" -name 'effect*.png' | wc -l)
if ((written != frames)); then
    echo "melt wrote $written frames, expected $frames" >&2
    exit 1
fi

# The middle frame as melt hands it to the effect, and filter-host's result.
middle=$((frames / 2))
"$melt" -quiet "$clip" in=$middle out=$middle -consumer "avformat:$dir/input%03d.png" "${consumer[@]}" </dev/null
"$host" run -q "$plugin" "$dir/input001.png" "$dir/host.png" "$@"
effect_png=$(printf '%s/effect%03d.png' "$dir" $((middle + 1)))
for f in "$effect_png" "$dir/host.png"; do
    "$ffmpeg" -v error -nostdin -i "$f" -f rawvideo -pix_fmt rgba "$f.rgba"
done
if ! cmp "$effect_png.rgba" "$dir/host.png.rgba"; then
    echo "melt frame $middle with frei0r.$effect ${properties[*]} differs from filter-host $*" >&2
    exit 1
fi
echo "melt wrote $written frames; frame $middle identical to filter-host"
