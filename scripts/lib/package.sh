#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes what users install from a build folder with CPack, and is the one
# place that runs it: the Debian package of the native build
# (cmake/Packaging.cmake), the zip of the win32 build
# (cmake/PackagingWin32.cmake). Prints the path of the file it made.
# Usage: package.sh BUILD_FOLDER   (built first, e.g. cmake --build --preset native)
set -euo pipefail
build=$(realpath "$1")

[[ -f "$build/CPackConfig.cmake" ]] ||
    { echo "package: no CPack configuration in $build; configure and build it first" >&2; exit 1; }
rm -rf "$build/package"
(cd "$build" && cpack >"$build/cpack.log" 2>&1) ||
    { cat "$build/cpack.log" >&2; echo "package: cpack failed in $build" >&2; exit 1; }
shopt -s nullglob
made=("$build"/package/*.deb "$build"/package/*.zip)
((${#made[@]} == 1)) ||
    { echo "package: cpack made ${#made[@]} files in $build/package, not one" >&2; exit 1; }
echo "${made[0]}"
