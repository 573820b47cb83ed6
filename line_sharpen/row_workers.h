#ifndef LINE_SHARPEN_ROW_WORKERS_H
#define LINE_SHARPEN_ROW_WORKERS_H

#include <algorithm>
#include <cstdint>

#include <omp.h>

namespace line_sharpen {

// When a row's region forks. Measured with bench/line_sharpen_bench
// (rows/<pass>/anime/<size>/workers:N and baseline/fork_join) on the 8-core
// development machine, one worker per row:
//
//   pass        1920x1080 row   3840x2160 row   per column / per mark
//   detect      5.1 us          9.5 us          2.5 ns
//   cleanup     0.85 us         1.3 us          0.4 ns
//   sharpen     9.2 us          17.3 us         1.1 ns copied + 22 ns per mark
//               (16.5 % of the anime frame is marked after cleanup)
//
// An empty region costs 0.4 us with 1 worker, 1 to 1.6 us with 2, 3.7 us
// with 3 and about 7 us with 8 on a quiet machine; under load it grows to
// tens of microseconds and more. Most 1080p and 4K rows therefore hold less
// work than a fork of several workers costs: with every row forked to 8
// workers the filter ran slower than on one. Each worker is given at least
// 8 us of work, which keeps the fork below half the time it saves for any
// worker count: 1080p rows stay on the calling thread, 4K sharpening rows
// take 2 workers, and only rows with far more marks take more.
inline constexpr std::int64_t detect_picoseconds_per_column = 2500;
inline constexpr std::int64_t cleanup_picoseconds_per_column = 400;
inline constexpr std::int64_t copy_picoseconds_per_column = 1100;
inline constexpr std::int64_t window_picoseconds_per_mark = 22000;
inline constexpr std::int64_t min_nanoseconds_per_worker = 8000;

// Number of workers for one per-row parallel region that holds about
// `row_nanoseconds` of single-thread work: one per `min_nanoseconds_per_worker`,
// at least one, at most the OpenMP limit of the calling thread.
inline int row_worker_count(std::int64_t row_nanoseconds)
{
    const std::int64_t wanted = row_nanoseconds / min_nanoseconds_per_worker;
    return static_cast<int>(std::clamp<std::int64_t>(wanted, 1, omp_get_max_threads()));
}

// Columns [begin, end) of a row.
struct ColumnBlock {
    std::int32_t begin;
    std::int32_t end;
};

// The block of `worker` when `columns` columns from `first_column` on are cut
// into `workers` contiguous blocks whose sizes differ by at most one, the
// larger ones first: the split of a static schedule.
inline ColumnBlock column_block(std::int32_t first_column, std::int32_t columns, int worker, int workers)
{
    const std::int32_t base = columns / workers;
    const std::int32_t larger = columns % workers;
    const std::int32_t begin = first_column + worker * base + std::min<std::int32_t>(worker, larger);
    return {begin, begin + base + (worker < larger ? 1 : 0)};
}

// Runs kernel(begin, end) on each block of the columns first_column ..
// first_column + columns - 1, one block per worker of a region of `workers`
// (no region at all for one worker).
template <typename Kernel>
void for_column_blocks(std::int32_t first_column, std::int32_t columns, int workers, const Kernel& kernel)
{
#pragma omp parallel num_threads(workers) if (workers > 1)
    {
        const ColumnBlock block = column_block(first_column, columns, omp_get_thread_num(), omp_get_num_threads());
        if (block.begin < block.end)
            kernel(block.begin, block.end);
    }
}

}  // namespace line_sharpen

#endif
