#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# filter-host runs the example filter with its controls named in English,
# and the result depends on them: strength 0 and 100 give different pictures.
# Usage: english_names.sh HOST PLUGIN PICTURE
set -euo pipefail
host=$1 plugin=$2 picture=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$host" run -q "$plugin" "$picture" "$work/none.png" --track strength=0 --check "invert colour=off"
"$host" run -q "$plugin" "$picture" "$work/full.png" --track strength=100 --check "invert colour=on"
if cmp -s "$work/none.png" "$work/full.png"; then
    echo "strength 0 and strength 100 gave the same picture" >&2
    exit 1
fi
"$host" info "$plugin" | grep -q "(invert colour)" || { echo "filter-host info names no 'invert colour'" >&2; exit 1; }
