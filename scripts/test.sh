#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds everything and runs every test:
# the formatting and clang-tidy checks, the native suite (built with
# warnings as errors, as are the Windows plug-ins), the worker pool and the
# frame calls under ThreadSanitizer, the Debian package installed, used and purged in an
# isolated root (as root; the machine's own packages stay as they are), the
# 32-bit Windows plug-ins under Wine and their zip, the whole suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and bounded fuzzing
# runs. Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)

# Each stage's wall-clock time, shown at the end.
timings=()
current="" started=$SECONDS
stage() {
    [[ -n "$current" ]] && timings+=("$(printf '%5d s  %s' $((SECONDS - started)) "$current")")
    current=$1 started=$SECONDS
    printf '\n==== %s ====\n' "$*"
}
skipped=()

stage "formatting"
bash scripts/check_format.sh

stage "native build and tests"
cmake --preset native -DYC_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

stage "clang-tidy"
bash scripts/check_tidy.sh build/native

stage "worker pool and frame calls under ThreadSanitizer"
cmake --preset tsan -DYC_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

stage "Debian package: installed, used with no variables and purged in an isolated root"
deb=$(bash scripts/lib/package.sh build/native)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)
package_status=0
bash scripts/lib/test_package.sh "$deb" "$version" | tee build/native/package_test.log ||
    package_status=${PIPESTATUS[0]}
if ((package_status == 77)); then
    skipped+=("Debian package ($(sed -n 's/^SKIPPED: //p' build/native/package_test.log))")
elif ((package_status != 0)); then
    exit "$package_status"
fi

stage "32-bit Windows plug-ins under Wine, and their zip"
cmake --preset win32 -DYC_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset win32 -j "$jobs"
# Wine needs 32-bit programs to start; where the kernel cannot run them, the
# runtime script sets up user-mode emulation, and says why when it cannot.
if runtime=$(bash scripts/lib/win32_runtime.sh); then
    echo "32-bit programs run: $runtime"
    # The reference results come from build/native, built above.
    ctest --preset win32 -j "$jobs"
else
    echo "SKIPPED: the Win32 tests did not run. $runtime"
    skipped+=("32-bit Windows plug-ins under Wine ($runtime)")
fi
zip=$(bash scripts/lib/package.sh build/win32)
bash scripts/lib/check_win32_zip.sh "$zip"

stage "sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

stage "bounded fuzzing"
bash scripts/fuzz.sh --bounded

stage "time taken"
printf '%s\n' "${timings[@]}"
printf '%5d s  in all\n' "$SECONDS"
if ((${#skipped[@]} == 0)); then
    stage "all tests passed"
else
    stage "every stage that ran passed; skipped: ${skipped[*]}"
fi
