#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the native suite, the 32-bit Windows plug-ins under Wine, the whole suite
# again under AddressSanitizer + UndefinedBehaviorSanitizer, and bounded
# fuzzing runs. Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
# Tests may run more OpenMP workers than there are cores.
export OMP_WAIT_POLICY=passive

stage() { printf '\n==== %s ====\n' "$*"; }

stage "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

if [[ -f tests/win32/CMakeLists.txt ]]; then
    stage "32-bit Windows plug-ins under Wine"
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 -j "$jobs"
    # The reference results come from build/native, built above.
    ctest --preset win32 -j "$jobs"
fi

stage "sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

if [[ -x scripts/fuzz.sh ]]; then
    stage "bounded fuzzing"
    bash scripts/fuzz.sh --bounded
fi

stage "all tests passed"
