#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Gathers what users of the 32-bit Windows host install into dist/: the two
# .auf files and their readme in English and Japanese, and a zip of the four
# (yc-filters_<version>_win32.zip, the project's version) to pass around.
# Usage: package_dist.sh [<win32 build folder>]   (default: build/win32)
#
# The readmes take each filter's version from the information text inside
# its .auf file, so they cannot drift from what was built. The English one
# is UTF-8 with a byte-order mark (it quotes the Japanese slider names), the
# Japanese one Shift-JIS, both with Windows line ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/win32}
plugins=$build/plugins
dist=$root/dist

fail() { echo "package_dist: $*" >&2; exit 1; }

for plugin in kerbastel velloran; do
    [[ -f "$plugins/$plugin.auf" ]] ||
        fail "$plugins/$plugin.auf is missing; build the win32 preset first (cmake --preset win32 && cmake --build --preset win32)"
done

# The information text is "<name><Shift-JIS bytes> version <n>".
version_of() {
    local file=$1 name=$2 found
    found=$(LC_ALL=C grep -aoE "$name[^[:space:][:cntrl:]]* version [0-9][0-9.]*" "$file" | head -n 1) || true
    [[ -n "$found" ]] || fail "no \"$name ... version\" information text in $file"
    echo "${found##* version }"
}
line_sharpen_version=$(version_of "$plugins/kerbastel.auf" Dravik)
curvature_smooth_version=$(version_of "$plugins/velloran.auf" Velloran)

render() {
    sed -e "s/@DRAVIK_VERSION@/$line_sharpen_version/g" -e "s/@VELLORAN_VERSION@/$curvature_smooth_version/g" \
        -e 's/$/\r/' "$1"
}

# Assemble next to dist/ and swap it in whole, so a failure leaves the old
# dist/ as it was.
staging=$(mktemp -d "$root/.dist.XXXXXX")
trap 'rm -rf "$staging"' EXIT
cp "$plugins/kerbastel.auf" "$plugins/velloran.auf" "$staging/"
# Symbols only make the files bigger for users; the code is what was tested.
i686-w64-mingw32-strip --strip-unneeded "$staging/kerbastel.auf" "$staging/velloran.auf"
{ printf '\xef\xbb\xbf'; render "$root/packaging/readme_en.txt"; } >"$staging/readme_en.txt"
render "$root/packaging/readme_ja.txt" | iconv -f UTF-8 -t CP932 >"$staging/readme_ja.txt"
# The licence in Windows line endings, so that Notepad shows it as written.
sed 's/$/\r/' "$root/COPYING" >"$staging/COPYING.txt"

project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$project_version" ]] || fail "no project version in $build/CMakeCache.txt"
zip_name=yc-filters_${project_version}_win32.zip
(cd "$staging" && zip -q -X "$zip_name" kerbastel.auf velloran.auf readme_en.txt readme_ja.txt COPYING.txt)

rm -rf "$dist"
mv "$staging" "$dist"
chmod 755 "$dist"
trap - EXIT

echo "Files for the host's users: $dist/"
ls -l "$dist"
