#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds the plug-ins (native and 32-bit Windows)
# and the frei0r effects, gathers the files users install in dist/ and runs
# the demo.
# Usage: build.sh [--native-only]
#   --native-only   only the Linux tools: no i386 architecture, no Wine, no
#                   MinGW; dist/ gets the Debian package and the frei0r effects
#
# dist/ then holds:
#   kerbastel.auf, velloran.auf, readme_en.txt, readme_ja.txt and
#   yc-filters_<version>_win32.zip of them      for the 32-bit Windows editor
#   yc-filters_<version>_<arch>.deb             filter-host, plug-ins, frei0r effects,
#                                               Kdenlive and Shotcut descriptions
#   frei0r/dravik.so, frei0r/velloran.so        the frei0r effects alone
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

native_only=false
case ${1-} in
    "") ;;
    --native-only) native_only=true ;;
    *) echo "usage: scripts/build.sh [--native-only]" >&2; exit 2 ;;
esac

if $native_only; then
    bash scripts/setup.sh native host frei0r package bench
else
    bash scripts/setup.sh
fi
jobs=$(nproc)

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"

echo
echo "Native plug-ins: $root/build/native/plugins/"
ls -l build/native/plugins/

if $native_only; then
    mkdir -p dist
    chmod 755 dist
else
    # The files the 32-bit Windows host's users install, and their zip.
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 -j "$jobs"
    echo
    bash scripts/package_dist.sh build/win32
fi

# The Debian package of the native build (cpack runs the install rules).
rm -rf build/native/package
(cd build/native && cpack -G DEB >/dev/null)
rm -f dist/*.deb
cp build/native/package/*.deb dist/
echo "Debian package: $(ls "$root"/dist/*.deb)  (install with: apt-get install ./dist/$(basename dist/*.deb))"

# The frei0r effects alone, for FREI0R_PATH or ~/.frei0r-1/lib.
mkdir -p dist/frei0r
cp build/native/frei0r/dravik.so build/native/frei0r/velloran.so dist/frei0r/
strip --strip-unneeded dist/frei0r/dravik.so dist/frei0r/velloran.so
echo "frei0r effects: $root/dist/frei0r/"
ls -l dist dist/frei0r

# The demo draws its own test picture, runs both plug-ins on it and writes a
# side-by-side sheet; open it to see what each filter does.
echo
build/native/filter_host/filter-host demo build/native/demo --input samples/anime_concert.png
echo "Open $root/build/native/demo/sheet.png to compare input and results."
