#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages the project needs, and nothing when all are there.
# Package lists live in scripts/deps/*.txt (one name per line, '#' starts a comment),
# one list per stage: native, host, frei0r, package, win32, bench, fuzz.
# Usage: setup.sh [STAGE...]   (no stage: every list)
# A name ending in ':i386' makes the script enable the i386 architecture first.
# When another program holds the package manager (unattended-upgrades on a new
# machine), it says so and waits; YC_APT_WAIT sets how many seconds at most.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/package_manager.sh"

lists=()
if (($# == 0)); then
    lists=("$here"/deps/*.txt)
else
    for stage in "$@"; do
        [[ -f "$here/deps/$stage.txt" ]] || {
            echo "setup: no stage \"$stage\"; the stages are:" \
                "$(cd "$here/deps" && ls *.txt | sed 's/\.txt$//' | tr '\n' ' ')" >&2
            exit 2
        }
        lists+=("$here/deps/$stage.txt")
    done
fi

wanted=()
for list in "${lists[@]}"; do
    while read -r name _; do
        [[ -z "$name" || "$name" == \#* ]] && continue
        wanted+=("$name")
    done < "$list"
done

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: run as root (or with sudo) to install them" >&2
    exit 1
fi

if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
    wait_for_package_manager setup
    dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}" >&2
apt_get setup update -qq
apt_get setup install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
