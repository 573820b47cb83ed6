#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# melt renders a Kdenlive project that applies each effect to one frame, and
# every frame is the bytes filter-host gives for the frame as melt decodes it
# with the settings the project stores.
# Usage: kdenlive_project_matches_host.sh MELT FFMPEG FILTER_HOST EFFECT_DIR PROJECT SAMPLES
#            [FRAME PLUGIN [filter-host settings...] --]...
set -euo pipefail
melt=$1 ffmpeg=$2 host=$3 effect_dir=$4 project=$5 samples=$6
shift 6

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export FREI0R_PATH=$effect_dir
sed "s|@SAMPLES@|$samples|" "$project" >"$dir/project.kdenlive"

consumer=(vcodec=png mlt_image_format=rgba pix_fmt=rgba)
"$melt" -quiet "$dir/project.kdenlive" -consumer "avformat:$dir/project%03d.png" "${consumer[@]}" </dev/null
# The picture as melt hands it to the effects: the project without them.
sed -e '/<filter /,/<\/filter>/d' "$dir/project.kdenlive" >"$dir/plain.kdenlive"
"$melt" -quiet "$dir/plain.kdenlive" out=0 -consumer "avformat:$dir/input%03d.png" "${consumer[@]}" </dev/null

checked=0
while (($#)); do
    frame=$1 plugin=$2
    shift 2
    settings=()
    while (($#)) && [[ "$1" != -- ]]; do settings+=("$1"); shift; done
    (($#)) && shift
    "$host" run -q "$plugin" "$dir/input001.png" "$dir/host$frame.png" "${settings[@]}"
    rendered=$(printf '%s/project%03d.png' "$dir" $((frame + 1)))
    [[ -f "$rendered" ]] || { echo "melt rendered no frame $frame of the project" >&2; exit 1; }
    for f in "$rendered" "$dir/host$frame.png"; do
        "$ffmpeg" -v error -nostdin -i "$f" -f rawvideo -pix_fmt rgba "$f.rgba"
    done
    if ! cmp -s "$rendered.rgba" "$dir/host$frame.png.rgba"; then
        echo "project frame $frame differs from filter-host $plugin ${settings[*]}" >&2
        exit 1
    fi
    if cmp -s "$dir/input001.png.rgba" "$rendered.rgba" 2>/dev/null; then
        echo "project frame $frame shows no effect" >&2
        exit 1
    fi
    checked=$((checked + 1))
done
echo "$checked frames of the project identical to filter-host"
