#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the zip for users of the 32-bit Windows host as they unpack it: the
# the shipped plug-ins (as the build that made the zip lists them), the
# readmes and the licence at its top and nothing else; the plug-ins still
# DLLs exporting only GetFilterTable after stripping; the readmes with the filters' versions
# filled in, the English one UTF-8 with a byte-order mark, the Japanese one
# Shift-JIS (CP932); every text with Windows line ends.
# Usage: check_win32_zip.sh <build>/package/yc-filters_<version>_win32.zip
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
zip=$(realpath "$1")
shipped_list=$(dirname "$zip")/../filters/shipped_plugins.txt
[[ -s "$shipped_list" ]] || { echo "check_win32_zip.sh: no $shipped_list beside the zip's build" >&2; exit 1; }
mapfile -t plugins <"$shipped_list"

problems=()
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")

listed=$(cd "$work" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected=$(printf '%s\n' COPYING.txt readme_en.txt readme_ja.txt "${plugins[@]/%/.auf}" | LC_ALL=C sort | tr '\n' ' ')
[[ "$listed" == "$expected" ]] || problems+=("holds $listed, expected $expected")

for plugin in "${plugins[@]}"; do
    [[ -f "$work/$plugin.auf" ]] || continue
    why=$(bash "$root/tests/win32/check_pe_tables.sh" i686-w64-mingw32-objdump "$work/$plugin.auf" 2>&1) ||
        problems+=("$plugin.auf: $why")
done

for text in readme_en.txt readme_ja.txt COPYING.txt; do
    file=$work/$text
    [[ -s "$file" ]] || continue
    # Every line ends in CR LF: no LF without its CR.
    LC_ALL=C grep -q $'[^\r]$' "$file" && problems+=("$text has lines without Windows line ends")
    LC_ALL=C grep -q '@[A-Z_]*@' "$file" && problems+=("$text has a placeholder left: $(grep -ao '@[A-Z_]*@' "$file" | head -n 1)")
done
if [[ -s "$work/readme_en.txt" ]]; then
    [[ $(head -c 3 "$work/readme_en.txt" | od -An -tx1 | tr -d ' ') == efbbbf ]] ||
        problems+=("readme_en.txt does not start with a UTF-8 byte-order mark")
    iconv -f UTF-8 -t UTF-8 "$work/readme_en.txt" >/dev/null 2>&1 || problems+=("readme_en.txt is not UTF-8")
fi
if [[ -s "$work/readme_ja.txt" ]]; then
    # Shift-JIS, not UTF-8 left as it was: it reads as CP932 and holds the
    # Japanese slider names.
    japanese=$(iconv -f CP932 -t UTF-8 "$work/readme_ja.txt" 2>/dev/null) ||
        problems+=("readme_ja.txt is not Shift-JIS (CP932)")
    grep -q '明度閾値' <<<"$japanese" || problems+=("readme_ja.txt does not read as Japanese in CP932")
fi

if ((${#problems[@]} > 0)); then
    printf "Windows zip $(basename "$zip"): %s\n" "${problems[@]}" >&2
    exit 1
fi
echo "Windows zip $(basename "$zip"): ${plugins[*]/%/.auf} and three texts, plug-ins export GetFilterTable, readmes in UTF-8 and CP932, Windows line ends"
