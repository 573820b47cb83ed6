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
//   detect      4.5 us          8.0 us          2.2 ns
//   cleanup     0.83 us         1.27 us         0.4 ns
//   sharpen     9.1 us          17.5 us         1.1 ns copied + 22 ns per mark
//               (16.5 % of the anime frame is marked after cleanup)
//
// An empty region costs 0.4 us with 1 worker; with 2 to 6 workers 0.7 to
// 2.3 us when the machine is quiet, but 1.5 to 40 us with 2 workers and
// milliseconds with 3 or more when other work shares the cores. With every
// row forked the filter ran up to a hundred times slower than on one core,
// and even 2 workers on the 4K sharpening rows, which took those rows from
// 17 to 11-14 us in calmer moments, made whole 4K frames 12 % slower than
// one core under load. A worker is therefore given at least 32 us of work,
// far more than any fork seen short of the oversubscribed case: rows of
// 1080p and 4K frames stay on the calling thread, and only much wider or far
// more densely marked rows fork.
inline constexpr std::int64_t detect_picoseconds_per_column = 2200;
inline constexpr std::int64_t cleanup_picoseconds_per_column = 400;
inline constexpr std::int64_t copy_picoseconds_per_column = 1100;
inline constexpr std::int64_t window_picoseconds_per_mark = 22000;
inline constexpr std::int64_t min_nanoseconds_per_worker = 32000;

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
