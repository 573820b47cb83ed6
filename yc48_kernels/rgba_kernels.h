// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of packed 8-bit R, G, B, A pixels into YC48 and back, with the
// formulas of rgb8_levels.h: how a host that trades RGBA frames (the frei0r
// effects) feeds the filters. One table per instruction set, chosen like
// the plane kernels.
#pragma once

#include <cstdint>

#include "frame_driver/simd_level.h"
#include "host_interface/filter_plugin.h"

namespace yc48_kernels {

struct RgbaKernels {
    const char* name;  // "scalar", "sse2", "avx2", "avx512"

    // `count` pixels of R, G, B, A bytes into YC48; alpha has no place there.
    void (*rgba8_to_yc)(const uint8_t* rgba, PixelYC* yc, int32_t count);
    // `count` pixels back into R, G, B, A bytes, alpha carried from
    // `alpha_source`'s pixels: the frame that came in, which may be `rgba`
    // itself (each pixel's alpha is read before it is written) but overlaps
    // it in no other way.
    void (*yc_to_rgba8)(const PixelYC* yc, const uint8_t* alpha_source, uint8_t* rgba,
                        int32_t count);
};

// The plain loops: the model every SIMD variant matches.
extern const RgbaKernels scalar_rgba_kernels;

// The kernels of `level`.
const RgbaKernels& rgba_kernels_for(frame_driver::SimdLevel level);

// The kernels this process uses: the CPU's level under the cap that
// YC_SIMD_CAP named when first asked.
const RgbaKernels& process_rgba_kernels();

}  // namespace yc48_kernels
