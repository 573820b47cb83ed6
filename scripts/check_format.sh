#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when a C or C++ file of the repository differs from the house style
# in .clang-format, naming each such file. `--fix` rewrites them instead.
# Files not yet added to git count too; ignored ones (build folders) do not.
# Also fails on a file that does not open with its SPDX licence line, and on
# a header without `#pragma once`.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# One pinned version: another clang-format may lay out the same code differently.
format=clang-format-14
files=()
while IFS= read -r file; do
    [[ -f "$file" ]] && files+=("$file")
done < <(git ls-files --cached --others --exclude-standard '*.c' '*.cpp' '*.h' | LC_ALL=C sort -u)

if [[ "${1:-}" == --fix ]]; then
    "$format" -i "${files[@]}"
    exit 0
fi

unformatted=()
unmarked=()
for file in "${files[@]}"; do
    "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
    head -n 1 "$file" | grep -q 'SPDX-License-Identifier: GPL-2.0-or-later' ||
        unmarked+=("$file: no SPDX-License-Identifier: GPL-2.0-or-later on its first line")
    [[ "$file" != *.h ]] || grep -q '^#pragma once' "$file" || unmarked+=("$file: no #pragma once")
done
if ((${#unmarked[@]} > 0)); then
    printf '  %s\n' "${unmarked[@]}" >&2
    exit 1
fi
if ((${#unformatted[@]} > 0)); then
    echo "not in the house style (bash scripts/check_format.sh --fix rewrites them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "formatting: ${#files[@]} files in the house style"
