# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the whole-command benchmarks.
# best_seconds <command...>: the shortest wall time of `repeats` runs (the
# caller sets `repeats`), the command's standard output thrown away.
best_seconds() {
    local best="" start end i
    for ((i = 0; i < repeats; ++i)); do
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        best=$(awk -v a="$start" -v b="$end" -v best="$best" \
            'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.3f", best }')
    done
    echo "$best"
}
