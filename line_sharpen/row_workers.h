#ifndef LINE_SHARPEN_ROW_WORKERS_H
#define LINE_SHARPEN_ROW_WORKERS_H

#include <algorithm>
#include <cstdint>

#include <omp.h>

namespace line_sharpen {

// Single-core cost of each pass, per column of a row and per marked pixel.
// PLACEHOLDER: tuned from measurements.
inline constexpr std::int64_t detect_picoseconds_per_column = 1000;
inline constexpr std::int64_t cleanup_picoseconds_per_column = 200;
inline constexpr std::int64_t copy_picoseconds_per_column = 300;
inline constexpr std::int64_t window_picoseconds_per_mark = 10000;

// Work per worker below which opening a region costs more than it saves.
// PLACEHOLDER: tuned from measurements.
inline constexpr std::int64_t min_nanoseconds_per_worker = 4000;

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
