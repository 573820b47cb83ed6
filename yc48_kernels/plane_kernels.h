// SPDX-License-Identifier: GPL-2.0-or-later
// Moving YC48 pixels between their interleaved form and planar rows of 16-bit
// samples, which is how every kernel of both filters wants them. One table
// per instruction set; kernel_select.h puts the one for the CPU's level into
// each filter's kernel table.
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace yc48_kernels {

struct PlaneKernels {
    const char* name;  // "scalar", "sse2", "avx2", "avx512"

    // Y, Cb and Cr of `count` consecutive pixels into three planar rows.
    void (*split_planes)(const PixelYC* pixels, int32_t count, int16_t* y, int16_t* cb,
                         int16_t* cr);
    // `count` whole pixels from three planar rows.
    void (*merge_planes)(PixelYC* pixels, const int16_t* y, const int16_t* cb, const int16_t* cr,
                         int32_t count);
    // The Y of `count` pixels into one planar row.
    void (*gather_luma)(const PixelYC* pixels, int32_t count, int16_t* y);
    // The Y of `count` pixels from a planar row, leaving Cb and Cr and every
    // other pixel as they are.
    void (*scatter_luma)(PixelYC* pixels, const int16_t* y, int32_t count);
};

// The plain loops: the model every SIMD variant matches.
extern const PlaneKernels scalar_plane_kernels;

}  // namespace yc48_kernels
