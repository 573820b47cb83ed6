// How a row's columns are shared among the workers of its parallel region.
#pragma once

#include <algorithm>
#include <cstdint>

#include <omp.h>

namespace curvature_smooth {

// Number of workers for the parallel region of one row of `columns` columns.
inline int row_worker_count(int32_t columns) {
    (void)columns;
    return omp_get_max_threads();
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
