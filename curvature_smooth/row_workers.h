// How a row's columns are shared among the workers of its parallel region.
#pragma once

#include <algorithm>
#include <cstdint>

#include <omp.h>

namespace curvature_smooth {

// Work of one interior column in one pass on the SIMD paths, and the cost of
// splitting a row among n >= 2 workers. Measured with bench/velloran_bench
// (velloran/pass/... and baseline/fork_join) on the 8-core development
// machine (2 GHz, two groups of four cores, each group with its own L3): a
// 1080p row costs 9.5 us for Y alone and 20.5 us for all three planes on one
// worker. An empty region costs 0.33 us with one worker (so one worker opens
// no region at all) and 1.3 to 2.7 us with 2 to 8; split rows also pay for
// source rows that sit in other cores' caches. The measured split rows
// (5.8 us with 6 workers for Y alone, 6.6 us with 8 for all planes) fit
// work / n + 2.5 us + 0.25 us per worker. A row gets the worker count that
// minimises that estimate: six for a 1080p luminance row, eight for a
// full-pixel one, one for a row of a few hundred columns.
//
// The OpenMP runtime's waiting workers spin: when other programs keep every
// core busy, a region whose workers outnumber the free cores waits for the
// scheduler (milliseconds). Users on such machines should cap the threads
// (OMP_NUM_THREADS) or let workers sleep (OMP_WAIT_POLICY=passive).
inline constexpr int64_t luma_picoseconds_per_column = 5000;
inline constexpr int64_t full_picoseconds_per_column = 11000;
inline constexpr int64_t fork_picoseconds = 2500000;
inline constexpr int64_t fork_picoseconds_per_worker = 250000;

// Number of workers for the parallel region of one row of `columns` interior
// columns: the count that minimises the estimated time of the row, at least
// one, at most the OpenMP limit of the calling thread.
inline int row_worker_count(int32_t columns, bool luma_only) {
    const int64_t work = std::max<int64_t>(columns, 0) *
                         (luma_only ? luma_picoseconds_per_column : full_picoseconds_per_column);
    const int limit = omp_get_max_threads();
    int best = 1;
    int64_t best_time = work;
    for (int workers = 2; workers <= limit; ++workers) {
        const int64_t time = work / workers + fork_picoseconds + fork_picoseconds_per_worker * workers;
        if (time < best_time) {
            best = workers;
            best_time = time;
        }
    }
    return best;
}

// Columns [begin, end) of a row.
struct ColumnBlock {
    int32_t begin;
    int32_t end;
};

// The block of `worker` when `columns` columns starting at `first_column` are
// cut into `workers` contiguous blocks whose sizes differ by at most one, the
// larger ones first (the static schedule's split).
inline ColumnBlock column_block(int32_t first_column, int32_t columns, int worker, int workers) {
    const int32_t base = columns / workers;
    const int32_t larger = columns % workers;
    const int32_t begin = first_column + worker * base + std::min<int32_t>(worker, larger);
    const int32_t size = base + (worker < larger ? 1 : 0);
    return {begin, begin + size};
}

}  // namespace curvature_smooth
