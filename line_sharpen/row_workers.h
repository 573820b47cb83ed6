#ifndef LINE_SHARPEN_ROW_WORKERS_H
#define LINE_SHARPEN_ROW_WORKERS_H

#include <cstdint>

#include <omp.h>

namespace line_sharpen {

// Number of workers for one per-row parallel region over `columns` columns.
// Every per-row region asks here, so that the choice can be tuned in one place.
inline int row_worker_count(std::int32_t columns)
{
    (void)columns;
    return omp_get_max_threads();
}

}  // namespace line_sharpen

#endif
