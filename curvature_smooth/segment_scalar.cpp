// SPDX-License-Identifier: GPL-2.0-or-later
// The plain C++ segment kernels: the reference that every SIMD variant must
// match sample for sample.
#include "curvature_smooth/curvature_step.h"
#include "curvature_smooth/segment_kernels.h"

namespace curvature_smooth {
namespace {

template <int Mode, bool Luma>
void segment(int16_t* out, const int16_t* above, const int16_t* here, const int16_t* below,
             int32_t count, double coefficient) {
    for (int32_t x = 0; x < count; ++x) {
        const int32_t result =
            curvature_step<Mode>(above[x - 1], above[x], above[x + 1], here[x - 1], here[x],
                                 here[x + 1], below[x - 1], below[x], below[x + 1], coefficient);
        out[x] = Luma ? store_luma(result) : store_chroma(result);
    }
}

}  // namespace

const SegmentKernels scalar_segment_kernels = {
    .name = "scalar",
    .planes = &yc48_kernels::scalar_plane_kernels,
    .luma = {segment<0, true>, segment<1, true>, segment<2, true>},
    .chroma = {segment<0, false>, segment<1, false>, segment<2, false>},
};

}  // namespace curvature_smooth
