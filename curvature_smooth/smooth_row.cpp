/*
 * Runs one kernel over the interior columns of a row, optionally splitting those columns among
 * OpenMP workers. The per-mode wrappers take their kernel from the scalar table and their worker
 * count from row_worker_count. Each wrapper is instantiated for modes 0, 1 and 2.
 */
#include "curvature_smooth/smooth_row.h"

#include <omp.h>

#include "curvature_smooth/row_workers.h"

namespace curvature_smooth {

// Interior columns run from 1 to last_column - 1. For example, last_column 1919 gives 1918
// columns.
void smooth_row(SegmentKernel kernel, int workers, int32_t row_start, PixelYC* dst,
                const PixelYC* src, int32_t last_column, int32_t buffer_width,
                double coefficient) {
    // When last_column is 1 or less, there is no interior column and no region is opened.
    if (last_column <= 1) {
        return;
    }
    const int32_t columns = last_column - 1;
    // Every worker writes only its own columns of this row and reads only the
    // source, so the result does not depend on how many workers there are.
#pragma omp parallel num_threads(workers) if (workers > 1)
    {
        // For example, 1918 columns over 6 workers gives base 319 with 4 larger blocks. Worker 0
        // takes [1, 321) and worker 5 takes [1600, 1919).
        const ColumnBlock block =
            column_block(1, columns, omp_get_thread_num(), omp_get_num_threads());
        // When workers outnumber the columns, the extra workers get empty blocks and call nothing.
        if (block.begin < block.end) {
            kernel(dst, src, row_start, block.begin, block.end, buffer_width, coefficient);
        }
    }
}

template <int Mode>
void smooth_row_luma(int32_t row_start, PixelYC* dst, const PixelYC* src, int32_t last_column,
                     int32_t buffer_width, double coefficient) {
    smooth_row(scalar_segment_kernels.luma[Mode], row_worker_count(last_column - 1, true),
               row_start, dst, src, last_column, buffer_width, coefficient);
}

template <int Mode>
void smooth_row_full(int32_t row_start, PixelYC* dst, const PixelYC* src, int32_t last_column,
                     int32_t buffer_width, double coefficient) {
    smooth_row(scalar_segment_kernels.full[Mode], row_worker_count(last_column - 1, false),
               row_start, dst, src, last_column, buffer_width, coefficient);
}

// These explicit instantiations provide all three modes of each wrapper for callers in other
// files.
template void smooth_row_luma<0>(int32_t, PixelYC*, const PixelYC*, int32_t, int32_t, double);
template void smooth_row_luma<1>(int32_t, PixelYC*, const PixelYC*, int32_t, int32_t, double);
template void smooth_row_luma<2>(int32_t, PixelYC*, const PixelYC*, int32_t, int32_t, double);
template void smooth_row_full<0>(int32_t, PixelYC*, const PixelYC*, int32_t, int32_t, double);
template void smooth_row_full<1>(int32_t, PixelYC*, const PixelYC*, int32_t, int32_t, double);
template void smooth_row_full<2>(int32_t, PixelYC*, const PixelYC*, int32_t, int32_t, double);

}  // namespace curvature_smooth
