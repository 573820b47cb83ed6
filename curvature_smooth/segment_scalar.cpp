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

void gather_luma(const PixelYC* pixels, int32_t count, int16_t* out) {
    for (int32_t x = 0; x < count; ++x) {
        out[x] = pixels[x].y;
    }
}

void scatter_luma(PixelYC* pixels, const int16_t* in, int32_t count) {
    for (int32_t x = 0; x < count; ++x) {
        pixels[x].y = in[x];
    }
}

void split_planes(const PixelYC* pixels, int32_t count, int16_t* const* planes) {
    for (int32_t x = 0; x < count; ++x) {
        planes[0][x] = pixels[x].y;
        planes[1][x] = pixels[x].cb;
        planes[2][x] = pixels[x].cr;
    }
}

void merge_planes(PixelYC* pixels, const int16_t* const* planes, int32_t count) {
    for (int32_t x = 0; x < count; ++x) {
        pixels[x] = PixelYC{planes[0][x], planes[1][x], planes[2][x]};
    }
}

}  // namespace

const SegmentKernels scalar_segment_kernels = {
    "scalar",
    {segment<0, true>, segment<1, true>, segment<2, true>},
    {segment<0, false>, segment<1, false>, segment<2, false>},
    gather_luma,
    scatter_luma,
    split_planes,
    merge_planes,
};

}  // namespace curvature_smooth
