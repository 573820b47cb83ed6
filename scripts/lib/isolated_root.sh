#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a command in a throw-away copy of this machine: a private mount
# namespace whose root is an overlay over the real one. The command reads the
# machine's files; what it writes (a package installed and purged, dpkg's
# database) goes to memory and is gone when it ends, so the machine's own
# packages stay as they were. Needs root.
#
#   isolated_root.sh COMMAND [ARG...]   runs COMMAND there, from /, and exits with its status
#   isolated_root.sh --probe            exits 0 when such a root can be made here; otherwise
#                                       prints one line saying why and exits 1
#
# Every writable file system below / gets an overlay of its own; /proc, /sys
# and /dev are the machine's, and read-only file systems are left out (nothing
# could change them). COMMAND and its arguments must name files that exist on
# the machine: they are seen through the overlay.
set -euo pipefail

if [[ "${1-}" == --inside ]]; then
    # In the private namespace (unshare): build the root and enter it.
    scratch=$2
    shift 2
    mount -t tmpfs -o mode=0700 yc-isolated-root "$scratch"
    root=$scratch/root
    mkdir "$root" "$scratch/layers"
    # layer TARGET: an overlay of TARGET at the same place in the new root.
    layers=0
    layer() {
        local target=$1 layer=$scratch/layers/$layers
        layers=$((layers + 1))
        mkdir "$layer" "$layer/upper" "$layer/work"
        mount -t overlay yc-isolated-root \
            -o "lowerdir=$target,upperdir=$layer/upper,workdir=$layer/work" "$root${target%/}"
    }
    layer /
    # Mount points in mount order (a parent before what is mounted on it);
    # /proc/self/mountinfo writes a space in a name as \040.
    while read -r target options; do
        target=${target//\\040/ }
        case $target in
            / | "$scratch" | "$scratch"/*) ;;
            /proc | /sys | /dev) mount --rbind "$target" "$root$target" ;;
            /proc/* | /sys/* | /dev/*) ;;
            *)
                [[ ",$options," == *,ro,* ]] && continue
                [[ -d "$root$target" ]] && layer "$target"
                ;;
        esac
    done < <(awk '{ print $5, $6 }' /proc/self/mountinfo)
    exec chroot "$root" "$@"
fi

[[ $(id -u) -eq 0 ]] || { echo "an isolated root needs root"; exit 1; }
probe=false
if [[ "${1-}" == --probe ]]; then
    probe=true
    set -- true
fi
(($# > 0)) || { echo "usage: isolated_root.sh COMMAND [ARG...] | --probe" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/yc-isolated-root.XXXXXX")
trap 'rmdir "$scratch"' EXIT
# The namespace's mounts are private: none of them shows outside, and all go
# with its last process.
status=0
if $probe; then
    why=$(unshare --mount --propagation private -- "$BASH" "${BASH_SOURCE[0]}" --inside "$scratch" true 2>&1) ||
        status=$?
    if ((status != 0)); then
        echo "no private overlay root here: $(tr '\n' ' ' <<<"$why" | sed 's/ *$//')"
        exit 1
    fi
    exit 0
fi
unshare --mount --propagation private -- "$BASH" "${BASH_SOURCE[0]}" --inside "$scratch" "$@" || status=$?
exit "$status"
