// Row kernels: update the interior columns of one row of the destination from
// the rows above, at and below in the source.
#pragma once

#include <cstdint>

#include "curvature_smooth/segment_kernels.h"
#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// Updates columns 1 .. last_column - 1 of the row whose column 0 is element
// `row_start`, with `kernel` on each of `workers` contiguous blocks of
// columns. Opens one parallel region (none for one worker) and returns when
// every worker has finished; does nothing when last_column <= 1.
void smooth_row(SegmentKernel kernel, int workers, int32_t row_start, PixelYC* dst,
                const PixelYC* src, int32_t last_column, int32_t buffer_width,
                double coefficient);

// The reference row kernels for mode 0, 1 or 2, on the plain C++ segment
// kernels: Y only, or Y, Cb and Cr each from its own plane.
template <int Mode>
void smooth_row_luma(int32_t row_start, PixelYC* dst, const PixelYC* src, int32_t last_column,
                     int32_t buffer_width, double coefficient);

template <int Mode>
void smooth_row_full(int32_t row_start, PixelYC* dst, const PixelYC* src, int32_t last_column,
                     int32_t buffer_width, double coefficient);

}  // namespace curvature_smooth
