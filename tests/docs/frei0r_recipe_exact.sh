#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's recipe for the frei0r effects in ffmpeg at any width gives the
# bytes filter-host gives, at widths whose rows ffmpeg pads. The recipe's
# lines `w=…` and `graph=…` are taken from README.md as they stand there, run
# on the anime sample scaled to WIDTH, with the effect and settings given here.
# Usage: frei0r_recipe_exact.sh README FFMPEG FFPROBE FILTER_HOST EFFECT_DIR PICTURE WIDTH EFFECT PARAMS PLUGIN [filter-host settings...]
set -euo pipefail
readme=$1 ffmpeg=$2 ffprobe=$3 host=$4 effect_dir=$5 picture=$6 width=$7 effect_name=$8 params=$9 plugin=${10}
shift 10

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export FREI0R_PATH=$effect_dir

recipe=$(grep -E '^(w|graph)=' "$readme" || true)
if [[ $(grep -c . <<<"$recipe") != 2 ]]; then
    echo "README.md has no single recipe (one line w=… and one line graph=…)" >&2
    exit 1
fi
in=$dir/in.png
"$ffmpeg" -v error -nostdin -i "$picture" -vf "scale=$width:-2" "$in"
ffprobe() { command "$ffprobe" "$@"; }
effect="frei0r=filter_name=$effect_name:filter_params=$params"
eval "$recipe"

"$ffmpeg" -v error -nostdin -i "$in" -filter_complex "$graph" -f rawvideo -pix_fmt rgb24 "$dir/effect.rgb"
"$host" run -q "$plugin" "$in" "$dir/host.png" "$@"
"$ffmpeg" -v error -nostdin -i "$dir/host.png" -f rawvideo -pix_fmt rgb24 "$dir/host.rgb"
[[ -s "$dir/effect.rgb" ]] || { echo "ffmpeg wrote nothing" >&2; exit 1; }
if ! cmp "$dir/effect.rgb" "$dir/host.rgb"; then
    echo "the README's recipe at width $width with $effect differs from filter-host $*" >&2
    exit 1
fi
echo "identical at width $width: $graph"
