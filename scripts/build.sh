#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds the plug-ins (native and 32-bit Windows)
# and the frei0r effects, gathers the files users install in dist/ and runs
# the demo.
# Usage: build.sh [--native-only]
#   --native-only   only the Linux tools: no i386 architecture, no Wine, no
#                   MinGW; dist/ gets the Debian package and the frei0r effects
#
# dist/ then holds what this run built, and nothing older:
#   yc-filters_<version>_win32.zip              for the 32-bit Windows editor: the
#                                               .auf files, readmes and licence, made by
#                                               CPack (cmake/PackagingWin32.cmake)
#   kerbastel.auf, velloran.auf, readme_en.txt,
#   readme_ja.txt, COPYING.txt                  the zip's files, unpacked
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

# dist/ is assembled beside itself and swapped in whole: a failure leaves the
# old one as it was, and it never mixes files of different builds.
staging=$(mktemp -d "$root/.dist.XXXXXX")
trap 'rm -rf "$staging"' EXIT

if ! $native_only; then
    # The zip for users of the 32-bit Windows host, and its files unpacked.
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 -j "$jobs"
    zip=$(bash scripts/lib/package.sh build/win32)
    cp "$zip" "$staging/"
    (cd "$staging" && cmake -E tar xf "$zip")
fi

# The Debian package of the native build.
cp "$(bash scripts/lib/package.sh build/native)" "$staging/"

# The frei0r effects alone, for FREI0R_PATH or ~/.frei0r-1/lib.
mkdir "$staging/frei0r"
# Those of the shipped filters, as the build lists them.
while read -r effect; do
    cp "$effect" "$staging/frei0r/"
    strip --strip-unneeded "$staging/frei0r/$(basename "$effect")"
done <build/native/filters/shipped_effects.txt

chmod 755 "$staging"
rm -rf dist
mv "$staging" dist
trap - EXIT

echo
$native_only || echo "For the Windows host: $(ls "$root"/dist/*_win32.zip) and its files beside it"
deb=$(ls dist/*.deb)
echo "Debian package: $root/$deb  (install with: apt-get install ./$deb)"
echo "frei0r effects: $root/dist/frei0r/"
ls -l dist dist/frei0r

# The demo draws its own test picture, runs both plug-ins on it and writes a
# side-by-side sheet; open it to see what each filter does.
echo
build/native/filter_host/filter-host demo build/native/demo --input samples/anime_concert.png
echo "Open $root/build/native/demo/sheet.png to compare input and results."
