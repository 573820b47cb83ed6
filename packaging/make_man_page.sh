#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the manual page filter-host(1) with help2man from the host's own help
# texts: the general help, then each command's help, then the sections of
# the include file.
# Usage: make_man_page.sh HELP2MAN FILTER_HOST INCLUDE OUTPUT
set -euo pipefail
help2man=$1 host=$2 include=$3 output=$4
# Run by name, so that the usage lines say "filter-host" and not the build path.
PATH=$(cd "$(dirname "$host")" && pwd):$PATH
host=$(basename "$host")

sections=$(mktemp)
trap 'rm -f "$sections"' EXIT
{
    echo '[COMMANDS]'
    for command in info run demo; do
        echo ".SS \"filter-host $command\""
        echo '.nf'
        # Backslashes and leading dots are roff's; the help texts have neither
        # meaning.
        "$host" "$command" --help | sed -e 's/\\/\\e/g' -e 's/^\./\\\&./'
        echo '.fi'
    done
    cat "$include"
} >"$sections"

# help2man writes the page in the encoding of the locale it is given, C's
# ASCII by default, where the controls' Japanese names would become "?"; the
# first line tells man the encoding.
"$help2man" --locale=C.UTF-8 --no-info --section=1 --source="yc_filters" \
    --name="runs video filter plug-ins on pictures, Y4M streams and video files" \
    --include="$sections" --output="$output" "$host"
sed -i '1i .\\" -*- coding: UTF-8 -*-' "$output"
