#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins (native and 32-bit Windows)
# and the frei0r effects, gathers the files users install in dist/ and runs
# the demo.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh
jobs=$(nproc)

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"

echo
echo "Native plug-ins: $root/build/native/plugins/"
ls -l build/native/plugins/

# The files the 32-bit Windows host's users install.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
echo
bash scripts/package_dist.sh build/win32

# The frei0r effects for Linux video tools (ffmpeg, MLT, GStreamer), beside
# the Windows files: point FREI0R_PATH at dist/frei0r.
mkdir -p dist/frei0r
cp build/native/frei0r/dravik.so build/native/frei0r/velloran.so dist/frei0r/
strip --strip-unneeded dist/frei0r/dravik.so dist/frei0r/velloran.so
echo "frei0r effects: $root/dist/frei0r/"
ls -l dist/frei0r

# The demo draws its own test picture, runs both plug-ins on it and writes a
# side-by-side sheet; open it to see what each filter does.
echo
build/native/filter_host/filter-host demo build/native/demo
echo "Open $root/build/native/demo/sheet.png to compare input and results."
