// The inner loops of the curvature update, one function per (planes, mode).
//
// A row kernel splits a row's columns among its workers; each worker hands
// its contiguous block of columns to one segment kernel. Every variant (the
// plain C++ reference and each SIMD path) has this signature and must give
// bit-identical samples.
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// Updates columns [x_begin, x_end) of the row whose column 0 is element
// `row_start` of both buffers: reads rows above, at and below from `src`,
// writes the same row of `dst`. Luma variants write only `y`.
using SegmentKernel = void (*)(PixelYC* dst, const PixelYC* src, int32_t row_start,
                               int32_t x_begin, int32_t x_end, int32_t buffer_width,
                               double coefficient);

struct SegmentKernels {
    const char* name;          // "scalar", "sse2", "avx2", "avx512"
    SegmentKernel luma[3];     // indexed by mode 0, 1, 2
    SegmentKernel full[3];
};

// The plain C++ reference.
extern const SegmentKernels scalar_segment_kernels;

// The fastest variant this CPU runs, never above the cap named by the
// environment variable YC_SIMD_CAP ("scalar", "sse2", "avx2", "avx512"),
// which lets tests prove every path.
const SegmentKernels& select_segment_kernels();

}  // namespace curvature_smooth
