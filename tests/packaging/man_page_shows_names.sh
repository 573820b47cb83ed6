#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The manual page, as man shows it in a UTF-8 locale, holds every word of the
# help texts and of its include file that is not ASCII (the controls'
# Japanese names) as it is: none has become "?".
# Usage: man_page_shows_names.sh MAN_PAGE_GZ FILTER_HOST INCLUDE
set -euo pipefail
page=$1 host=$2 include=$3
if ! command -v man >/dev/null; then
    echo "skipped: man is not installed (bash scripts/setup.sh package)"
    exit 77
fi
export LC_ALL=C.UTF-8
shown=$(MANWIDTH=200 man -l "$page")
mapfile -t words < <({
    for command in info run demo; do "$host" "$command" --help; done
    cat "$include"
} | grep -oP '[^\x00-\x7f]+' | sort -u)
if ((${#words[@]} == 0)); then
    echo "the help texts and $include hold no word beyond ASCII to look for" >&2
    exit 1
fi
missing=0
for word in "${words[@]}"; do
    if ! grep -qF -- "$word" <<<"$shown"; then
        echo "the manual page does not show \"$word\"" >&2
        missing=$((missing + 1))
    fi
done
if ((missing > 0)); then
    grep -n '??' <<<"$shown" | sed 's/^/    /' >&2 || true
    exit 1
fi
echo "the manual page shows ${#words[@]} words beyond ASCII as they are: ${words[*]}"
