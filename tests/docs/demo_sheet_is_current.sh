#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# docs/demo_sheet.png, which the README opens with, is what the command the
# README gives for it draws today.
# Usage: demo_sheet_is_current.sh FILTER_HOST SAMPLE SHEET
set -euo pipefail
host=$1 sample=$2 sheet=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$host" demo "$dir/demo" --input "$sample" >/dev/null
if ! cmp "$dir/demo/sheet.png" "$sheet"; then
    echo "$sheet is out of date: filter-host demo OUTDIR --input $sample, then copy OUTDIR/sheet.png there" >&2
    exit 1
fi
echo "$sheet is current"
