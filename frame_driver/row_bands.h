// The one parallel schedule of both filters: a single region per frame (or
// per pass), whose workers each take one contiguous band of rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include <omp.h>

namespace frame_driver {

// Rows [begin, end).
struct RowBand {
    int32_t begin;
    int32_t end;
};

// The band of `worker` when `rows` rows from `first_row` on are cut into
// `workers` contiguous bands whose sizes differ by at most one, the larger
// ones first.
inline RowBand row_band(int32_t first_row, int32_t rows, int worker, int workers) {
    const int32_t base = rows / workers;
    const int32_t larger = rows % workers;
    const int32_t begin = first_row + worker * base + std::min<int32_t>(worker, larger);
    return {begin, begin + base + (worker < larger ? 1 : 0)};
}

// Workers for `rows` rows of `row_cost` units of work each: at most the
// OpenMP limit of the calling thread, no more than there are rows, and no
// more than leave each worker `min_cost_per_worker` units, so that small
// frames stay on the calling thread.
inline int band_workers(int32_t rows, int64_t row_cost, int64_t min_cost_per_worker) {
    if (rows <= 0) {
        return 1;
    }
    const int64_t total = static_cast<int64_t>(rows) * std::max<int64_t>(row_cost, 0);
    const int64_t by_cost = min_cost_per_worker > 0 ? total / min_cost_per_worker : rows;
    const int64_t limit = std::min<int64_t>(omp_get_max_threads(), rows);
    return static_cast<int>(std::clamp<int64_t>(by_cost, 1, limit));
}

// Runs body(band, worker, workers) once per worker of one parallel region of
// `workers` threads (none for one worker). The body may hold barriers
// (`#pragma omp barrier`): every worker calls it, even one whose band is
// empty, so that all of them reach each barrier.
template <typename Body>
void for_each_band(int32_t first_row, int32_t rows, int workers, const Body& body) {
#pragma omp parallel num_threads(workers) if (workers > 1)
    {
        const int worker = omp_get_thread_num();
        const int count = omp_get_num_threads();
        body(row_band(first_row, std::max(rows, 0), worker, count), worker, count);
    }
}

}  // namespace frame_driver
