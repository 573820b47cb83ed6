// SPDX-License-Identifier: GPL-2.0-or-later
#include "yc48_kernels/plane_kernels.h"

namespace yc48_kernels {
namespace {

// The SIMD variants in planes_simd.h also hand their tails here, so count may be anything down to
// zero, which writes nothing. Each row needs room for count samples.
void split_planes(const PixelYC* pixels, int32_t count, int16_t* y, int16_t* cb, int16_t* cr) {
    for (int32_t i = 0; i < count; ++i) {
        y[i] = pixels[i].y;
        cb[i] = pixels[i].cb;
        cr[i] = pixels[i].cr;
    }
}

void merge_planes(PixelYC* pixels, const int16_t* y, const int16_t* cb, const int16_t* cr,
                  int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        pixels[i] = PixelYC{y[i], cb[i], cr[i]};
    }
}

void gather_luma(const PixelYC* pixels, int32_t count, int16_t* y) {
    for (int32_t i = 0; i < count; ++i) {
        y[i] = pixels[i].y;
    }
}

// Only the y member is written, so each pixel's Cb and Cr keep their values; merge_planes, by
// contrast, replaces whole pixels.
void scatter_luma(PixelYC* pixels, const int16_t* y, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        pixels[i].y = y[i];
    }
}

}  // namespace

const PlaneKernels scalar_plane_kernels = {
    .name = "scalar",
    .split_planes = split_planes,
    .merge_planes = merge_planes,
    .gather_luma = gather_luma,
    .scatter_luma = scatter_luma,
};

}  // namespace yc48_kernels
