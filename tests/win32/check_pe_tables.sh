#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that a .auf file is a 32-bit Windows DLL that imports only DLLs
# every Windows has and exports exactly one entry, the undecorated name
# GetFilterTable.
# Usage: check_pe_tables.sh <objdump> <plug-in file>
set -euo pipefail
objdump=$1
plugin=$2
allowed_imports="kernel32.dll msvcrt.dll"

if ! dump=$("$objdump" -p "$plugin" 2>&1); then
    echo "$plugin: objdump failed: $dump" >&2
    exit 1
fi

problems=()
grep -q 'file format pei-i386' <<<"$dump" || problems+=("not a 32-bit x86 PE file")
# objdump names each characteristic flag on a line of its own.
awk '/^Characteristics/ {inside = 1; next} inside && /^$/ {exit} inside && $1 == "DLL" {found = 1}
     END {exit !found}' <<<"$dump" || problems+=("the DLL flag is not set")

mapfile -t imports < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
((${#imports[@]} > 0)) || problems+=("no import table found")
for name in "${imports[@]}"; do
    lower=${name,,}
    [[ " $allowed_imports " == *" $lower "* ]] || problems+=("imports $name")
done

# The export directory's own counts, then the names under their heading.
# "Export Address Table" heads the counts and, again, the table addresses.
first_count() { awk -v label="$1" 'index($0, label) && $NF ~ /^[0-9a-fA-F]+$/ {print $NF; exit}' <<<"$dump"; }
address_count=$(first_count "Export Address Table")
name_count=$(first_count "[Name Pointer/Ordinal] Table")
[[ "$address_count" =~ ^0*1$ ]] || problems+=("the export address table counts '${address_count:-nothing}' entries, not 1")
[[ "$name_count" =~ ^0*1$ ]] || problems+=("the export name table counts '${name_count:-nothing}' entries, not 1")
mapfile -t exports < <(awk '/^\[Ordinal\/Name Pointer\] Table/ {inside = 1; next}
                            inside && /^[[:space:]]*\[ *[0-9]+\]/ {sub(/^[[:space:]]*\[ *[0-9]+\][[:space:]]*/, ""); print; next}
                            inside {exit}' <<<"$dump")
if [[ "${exports[*]:-}" != "GetFilterTable" ]]; then
    problems+=("exports '${exports[*]:-}' instead of exactly GetFilterTable")
fi

if ((${#problems[@]} > 0)); then
    echo "$plugin:" >&2
    printf '  %s\n' "${problems[@]}" >&2
    exit 1
fi
echo "$plugin: imports ${imports[*]}; exports GetFilterTable only"
