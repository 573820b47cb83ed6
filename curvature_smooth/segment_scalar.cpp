// The plain C++ segment kernels: the reference that every SIMD variant must
// match sample for sample.
#include "curvature_smooth/curvature_step.h"
#include "curvature_smooth/segment_kernels.h"

namespace curvature_smooth {
namespace {

using Plane = int16_t PixelYC::*;

// One plane's new value at element i, before the reduction and the clamp.
template <int Mode, Plane plane>
int32_t step_at(const PixelYC* src, int32_t i, int32_t buffer_width, double coefficient) {
    const PixelYC* above = src + i - buffer_width;
    const PixelYC* here = src + i;
    const PixelYC* below = src + i + buffer_width;
    return curvature_step<Mode>(above[-1].*plane, above[0].*plane, above[1].*plane,
                                here[-1].*plane, here[0].*plane, here[1].*plane,
                                below[-1].*plane, below[0].*plane, below[1].*plane, coefficient);
}

// Luma variants write only Y; full variants write each plane from its own
// plane's neighbourhood.
template <int Mode, bool Chroma>
void segment(PixelYC* dst, const PixelYC* src, int32_t row_start, int32_t x_begin, int32_t x_end,
             int32_t buffer_width, double coefficient) {
    for (int32_t x = x_begin; x < x_end; ++x) {
        const int32_t i = row_start + x;
        dst[i].y = store_luma(step_at<Mode, &PixelYC::y>(src, i, buffer_width, coefficient));
        if constexpr (Chroma) {
            dst[i].cb = store_chroma(step_at<Mode, &PixelYC::cb>(src, i, buffer_width, coefficient));
            dst[i].cr = store_chroma(step_at<Mode, &PixelYC::cr>(src, i, buffer_width, coefficient));
        }
    }
}

}  // namespace

const SegmentKernels scalar_segment_kernels = {
    "scalar",
    {segment<0, false>, segment<1, false>, segment<2, false>},
    {segment<0, true>, segment<1, true>, segment<2, true>},
};

}  // namespace curvature_smooth
