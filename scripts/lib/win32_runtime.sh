#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes sure that 32-bit x86 programs start on this machine, which Wine needs
# to run the 32-bit Windows plug-ins and their test host.
#
# Three cases, told apart by a tiny 32-bit probe that prints the machine that
# uname reports to it:
#   native    - "x86_64": the kernel runs 32-bit programs itself; nothing to do.
#   emulated  - "i686": qemu-i386 runs them through binfmt_misc.
#   none      - the probe cannot start: install qemu-user (Debian 12's own 7.2
#               cannot carry Wine; bookworm-backports has a version that can),
#               register it for i386 programs and probe again.
#
# Prints the case on standard output ("native" or "emulated") and exits 0, or
# prints one line saying why 32-bit programs cannot run and exits 1.
# Quiet and idempotent when there is nothing to do.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/package_manager.sh"

emulator=/usr/bin/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc
entry=qemu-i386
# The ELF header of an i386 executable or shared object, and the bits of it
# that must match (the usual registration of qemu-i386).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

fail() {
    echo "32-bit programs cannot run here: $*"
    exit 1
}

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

build_probe() {
    command -v as >/dev/null && command -v ld >/dev/null || fail "binutils (as, ld) are missing"
    as --32 "$here/win32_runtime/machine_probe.s" -o "$workdir/probe.o" &&
        ld -m elf_i386 "$workdir/probe.o" -o "$workdir/probe" ||
        fail "the 32-bit probe does not assemble (binutils without i386 support)"
}

# "x86_64", "i686" or nothing when the probe cannot start. An emulator that
# hangs must not hang the tests.
probe_machine() {
    timeout 60 "$workdir/probe" 2>/dev/null || true
}

classify() {
    case "$1" in
        x86_64) echo native ;;
        i?86) echo emulated ;;
        *) return 1 ;;
    esac
}

# The Debian archive that this machine's apt already uses for its release,
# from deb822 .sources files or one-line .list files.
debian_archive() {
    local codename=$1 file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        awk -v suite="$codename" '
            /^[[:space:]]*$/ { if (uris != "" && found) { print uris; exit } uris = ""; found = 0; next }
            tolower($1) == "uris:" { uris = $2 }
            tolower($1) == "suites:" { for (i = 2; i <= NF; ++i) if ($i == suite) found = 1 }
            END { if (uris != "" && found) print uris }
        ' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$file" ]] || continue
        awk -v suite="$codename" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) ++i; ++i }
                if ($(i + 1) == suite) print $i
            }
        ' "$file"
    done
}

# Debian 12's own qemu-user is too old for Wine; later releases carry a
# version that works in their main suite.
install_emulator() {
    [[ $(id -u) -eq 0 ]] || fail "installing qemu-user needs root"
    local codename=""
    [[ -r /etc/os-release ]] && codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    local suite_args=()
    if [[ "$codename" == bookworm ]]; then
        local suite=bookworm-backports
        if ! grep -rqs -- "$suite" /etc/apt/sources.list /etc/apt/sources.list.d/; then
            local archive
            archive=$(debian_archive bookworm | head -n 1)
            [[ -n "$archive" ]] || fail "no Debian archive for bookworm in the apt sources to take $suite from"
            echo "deb $archive $suite main" >/etc/apt/sources.list.d/$suite.list
            echo "win32 runtime: added $suite from $archive" >&2
        fi
        suite_args=(-t "$suite")
    fi
    echo "win32 runtime: installing qemu-user to run 32-bit programs" >&2
    apt_get "win32 runtime" update -qq >&2 || fail "apt-get update failed"
    apt_get "win32 runtime" install -y -qq --no-install-recommends "${suite_args[@]}" qemu-user >/dev/null ||
        fail "qemu-user could not be installed"
}

# Major version of a qemu-user emulator, 0 when it does not answer.
emulator_major() {
    local version
    version=$(timeout 10 "$1" --version 2>/dev/null | head -n 1) || true
    [[ "$version" =~ version\ ([0-9]+)\. ]] && echo "${BASH_REMATCH[1]}" || echo 0
}

# Versions before 8 take MAP_FIXED_NOREPLACE as a hint, which breaks Wine's
# address-space reservation, and crash 32-bit programs with several threads.
emulator_carries_wine() {
    [[ -x "$1" ]] && (($(emulator_major "$1") >= 8))
}

# The interpreter of the registered i386 entry, if there is one.
registered_emulator() {
    [[ -r "$binfmt/$entry" ]] && awk '$1 == "interpreter" { print $2 }' "$binfmt/$entry"
}

register_emulator() {
    [[ $(id -u) -eq 0 ]] || fail "registering qemu-i386 with binfmt_misc needs root"
    if [[ ! -e "$binfmt/register" ]]; then
        mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
            fail "binfmt_misc is not available (cannot mount $binfmt)"
    fi
    # An older registration may point at another emulator.
    if [[ -e "$binfmt/$entry" ]]; then
        echo -1 >"$binfmt/$entry"
    fi
    # F: the kernel opens the emulator now, so it also serves programs started
    # inside other mount namespaces.
    printf ':%s:M::%s:%s:%s:F' "$entry" "$magic" "$mask" "$emulator" >"$binfmt/register" ||
        fail "binfmt_misc refused the qemu-i386 entry"
    echo "win32 runtime: registered $emulator for i386 programs" >&2
}

build_probe
kind=$(classify "$(probe_machine)") || kind=none
case "$kind" in
    native)
        echo native
        exit 0
        ;;
    emulated)
        current=$(registered_emulator || true)
        if [[ -z "$current" ]] || emulator_carries_wine "$current"; then
            echo emulated
            exit 0
        fi
        echo "win32 runtime: $current is too old for Wine; replacing it" >&2
        ;;
esac

emulator_carries_wine "$emulator" || install_emulator
emulator_carries_wine "$emulator" ||
    fail "no qemu-user of version 8 or later could be installed ($emulator)"
register_emulator

kind=$(classify "$(probe_machine)") || fail "the 32-bit probe still does not run under $emulator"
echo "$kind"
