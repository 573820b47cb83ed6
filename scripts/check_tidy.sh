#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs clang-tidy (.clang-tidy's checks) over the project's own sources, as
# the build in BUILD_DIR (default build/native, configured by its preset,
# which writes compile_commands.json) compiles them; fails on any finding.
# Tests, benchmarks and fuzz targets are left out to keep it short.
# Usage: scripts/check_tidy.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
tidy=run-clang-tidy-14
[[ -f "$build/compile_commands.json" ]] ||
    { echo "check_tidy.sh: no $build/compile_commands.json (cmake --preset native writes it)" >&2; exit 1; }
command -v "$tidy" >/dev/null || { echo "check_tidy.sh: $tidy is missing (apt-get install clang-tidy-14)" >&2; exit 1; }
folders='host_interface|frame_driver|filter_skeleton|yc48_kernels|line_sharpen|curvature_smooth|colour|filter_host|frei0r_effects|drawing'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$tidy" -quiet -p "$build" -j "${YC_TIDY_JOBS:-$(nproc)}" "^$root/($folders)/" >"$log" 2>&1; then
    grep -E "(warning|error): " "$log" | sort -u >&2 || cat "$log" >&2
    echo "clang-tidy: findings above (.clang-tidy names the checks)" >&2
    exit 1
fi
echo "clang-tidy: no findings"
