#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts that install Debian packages. apt_get runs apt-get
# once no other program holds the package manager's locks, as
# unattended-upgrades does for a while on a new machine: it says once whom it
# waits for, and gives up after YC_APT_WAIT seconds (30 minutes by default).
#
#   source scripts/lib/package_manager.sh
#   wait_for_package_manager "setup"          before dpkg itself, e.g. --add-architecture
#   apt_get "setup" install -y PACKAGE...     the first word names the caller in messages
#
# Run as a command, it is apt_get: scripts/lib/package_manager.sh install -y PACKAGE...

# dpkg and apt take fcntl() locks on these files: the front end's, dpkg's
# database, the package lists (apt-get update) and the download cache.
package_manager_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock
                       /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Prints "PID (name)" of a process holding one of the locks and succeeds, or
# fails when all are free. /proc/locks names each lock's holder and the file
# by device and inode: "1: POSIX ADVISORY WRITE 812 fe:00:408225 0 EOF"
# (a line with "->" is a lock still waited for, not held).
package_manager_holder() {
    local lock device inode id pid
    for lock in "${package_manager_locks[@]}"; do
        [[ -e "$lock" ]] || continue
        read -r device inode < <(stat -c '%d %i' "$lock")
        id=$(printf '%02x:%02x:%d' $(((device >> 8) & 0xfff)) \
            $(((device & 0xff) | ((device >> 12) & 0xfff00))) "$inode")
        pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)
        if [[ -n "$pid" ]]; then
            echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo "ended"))"
            return 0
        fi
    done
    return 1
}

# wait_for_package_manager CALLER: returns once every lock is free.
wait_for_package_manager() {
    local caller=$1 holder waited=0 limit=${YC_APT_WAIT:-1800}
    holder=$(package_manager_holder) || return 0
    echo "$caller: waiting for the package manager (held by $holder)..." >&2
    while holder=$(package_manager_holder); do
        if ((waited >= limit)); then
            echo "$caller: the package manager is still held by $holder after ${limit} s;" \
                "run this again when it is done (YC_APT_WAIT sets how many seconds to wait)" >&2
            return 1
        fi
        sleep 2
        waited=$((waited + 2))
    done
    echo "$caller: the package manager is free after ${waited} s" >&2
}

# apt_get CALLER ARGS...: apt-get ARGS once the locks are free. Another
# program may still take a lock between the wait and apt-get's own locking:
# apt-get then waits for the dpkg locks by itself (DPkg::Lock::Timeout), but
# not for the lists of `apt-get update`, so a run refused while a lock is
# held waits and tries again.
apt_get() {
    local caller=$1 status attempt
    shift
    for attempt in 1 2 3 4 5; do
        wait_for_package_manager "$caller" || return 1
        status=0
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="${YC_APT_WAIT:-1800}" "$@" || status=$?
        ((status != 0)) && package_manager_holder >/dev/null || return "$status"
    done
    return "$status"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -euo pipefail
    apt_get "package manager" "$@"
fi
