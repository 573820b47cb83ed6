#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# ffmpeg's frei0r filter running one effect on a picture gives the same bytes
# as filter-host running the filter's plug-in on the same PNG.
# Usage: ffmpeg_matches_host.sh FFMPEG FILTER_HOST PLUGIN EFFECT_DIR EFFECT PICTURE PARAMS [filter-host settings...]
# PARAMS is ffmpeg's filter_params ('|' between values, y/n for checks), or
# "-" for the defaults.
set -euo pipefail
ffmpeg=$1 host=$2 plugin=$3 effect_dir=$4 effect=$5 picture=$6 params=$7
shift 7

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

filter="frei0r=filter_name=$effect"
[[ "$params" == - ]] || filter+=":filter_params=$params"

# RGB24 in, RGBA to the effect and RGB24 out again: both conversions only add
# or drop the alpha byte.
FREI0R_PATH=$effect_dir "$ffmpeg" -v error -nostdin -i "$picture" -vf "$filter" -f rawvideo -pix_fmt rgb24 "$dir/effect.rgb"
"$host" run -q "$plugin" "$picture" "$dir/host.png" "$@"
"$ffmpeg" -v error -nostdin -i "$dir/host.png" -f rawvideo -pix_fmt rgb24 "$dir/host.rgb"

[[ -s "$dir/effect.rgb" ]] || { echo "ffmpeg wrote nothing" >&2; exit 1; }
if ! cmp "$dir/effect.rgb" "$dir/host.rgb"; then
    echo "ffmpeg with $filter differs from filter-host $*" >&2
    exit 1
fi
echo "identical: $filter"
