#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# GStreamer's frei0r element running one effect on a picture cut to an odd
# width gives the same pixels as filter-host running the filter's plug-in on
# the same picture.
# Usage: gstreamer_matches_host.sh GST_LAUNCH FFMPEG FILTER_HOST PLUGIN EFFECT_DIR EFFECT PICTURE WIDTH
#        [element properties...] -- [filter-host settings...]
set -euo pipefail
gst=$1 ffmpeg=$2 host=$3 plugin=$4 effect_dir=$5 effect=$6 picture=$7 width=$8
shift 8
properties=()
while (($# > 0)) && [[ "$1" != -- ]]; do
    properties+=("$1")
    shift
done
shift

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Rows of an odd width: GStreamer hands the effect packed RGBA rows at any width.
"$ffmpeg" -v error -nostdin -i "$picture" -vf "crop=$width:ih:0:0" "$dir/in.png"

# RGB in, RGBA to the effect and RGB out again: both conversions only add or
# drop the alpha byte.
FREI0R_PATH=$effect_dir "$gst" -q filesrc location="$dir/in.png" ! pngdec ! videoconvert \
    ! video/x-raw,format=RGBA ! "frei0r-filter-$effect" "${properties[@]}" ! videoconvert \
    ! video/x-raw,format=RGB ! pngenc ! filesink location="$dir/effect.png"
"$host" run -q "$plugin" "$dir/in.png" "$dir/host.png" "$@"

for result in effect host; do
    "$ffmpeg" -v error -nostdin -i "$dir/$result.png" -f rawvideo -pix_fmt rgb24 "$dir/$result.rgb"
done
[[ -s "$dir/effect.rgb" ]] || { echo "GStreamer wrote nothing" >&2; exit 1; }
if ! cmp "$dir/effect.rgb" "$dir/host.rgb"; then
    echo "GStreamer's frei0r-filter-$effect ${properties[*]} differs from filter-host $*" >&2
    exit 1
fi
echo "identical: frei0r-filter-$effect ${properties[*]}"
