#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets (preset "fuzz": clang, ASan + UBSan) and runs
# each one from its seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh --bounded            about 30 s per target, one after another
#                                        (part of the test command)
#   scripts/fuzz.sh [SECONDS] [TARGET...] longer runs, 600 s by default, all
#                                        targets at once, one process each
#
# The build goes to build/fuzz (YC_FUZZ_BUILD_DIR overrides it). Inputs the
# fuzzer finds go to <build>/corpus/<target>/, never into the committed seeds;
# a crashing input is saved as <build>/artifacts/<target>/crash-* (or
# timeout-*, oom-*) and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bounded=false
seconds=600
if [[ "${1:-}" == "--bounded" ]]; then
    bounded=true
    seconds=30
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi

build=${YC_FUZZ_BUILD_DIR:-build/fuzz}
bash scripts/setup.sh
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

targets=("$@")
if ((${#targets[@]} == 0)); then
    # One target per seed corpus; an executable left in the build folder by
    # an older tree has no corpus and is not run.
    for corpus in fuzz/corpus/*/; do
        target=$(basename "$corpus")
        [[ -x "$build/fuzz/$target" ]] && targets+=("$target")
    done
fi
if ((${#targets[@]} == 0)); then
    echo "fuzz: no fuzz target was built" >&2
    exit 1
fi

export UBSAN_OPTIONS=print_stacktrace=1

# run_target <target>: runs one target for $seconds; its exit status is the fuzzer's.
run_target() {
    local target=$1
    local corpus=$build/corpus/$target artifacts=$build/artifacts/$target
    mkdir -p "$corpus" "$artifacts" "$build/logs"
    "$build/fuzz/$target" "$corpus" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        >"$build/logs/$target.log" 2>&1
}

# summary <target> <status>: one line with executions and coverage reached.
summary() {
    local log=$build/logs/$1.log
    local runs cov
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || echo "cov: ? ft: ?")
    printf '%-20s %s  executions %s, %s\n' "$1" "$2" "$runs" "$cov"
}

declare -A status
if $bounded; then
    for target in "${targets[@]}"; do
        echo "fuzz: $target for ${seconds}s"
        if run_target "$target"; then status[$target]=ok; else status[$target]=FAILED; fi
    done
else
    declare -A pid
    for target in "${targets[@]}"; do
        echo "fuzz: $target for ${seconds}s (log: $build/logs/$target.log)"
        run_target "$target" &
        pid[$target]=$!
    done
    for target in "${targets[@]}"; do
        if wait "${pid[$target]}"; then status[$target]=ok; else status[$target]=FAILED; fi
    done
fi

failed=0
for target in "${targets[@]}"; do
    summary "$target" "${status[$target]}"
    if [[ "${status[$target]}" != ok ]]; then
        failed=1
        grep -E 'ERROR|fault|Test unit written' "$build/logs/$target.log" | head -5 >&2 || true
    fi
done
exit "$failed"
