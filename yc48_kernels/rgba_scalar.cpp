// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdlib>

#include "yc48_kernels/rgb8_levels.h"
#include "yc48_kernels/rgba_kernels.h"
#include "yc48_kernels/x86/simd_tables.h"

namespace yc48_kernels {
namespace {

// Only bytes 0, 1 and 2 of each four-byte pixel are read. Each level is the sum of three
// separately rounded terms, and the shift rounds negative terms down. For white (255, 255, 255), Y
// = 1225 + 2404 + 467 = 4096 and Cb = -691 - 1357 + 2048 = 0.
void rgba8_to_yc(const uint8_t* rgba, PixelYC* yc, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
        yc[i] = PixelYC{level_of_rgb8(luma_of_rgb8, r, g, b),
                        level_of_rgb8(blue_difference_of_rgb8, r, g, b),
                        level_of_rgb8(red_difference_of_rgb8, r, g, b)};
    }
}

void yc_to_rgba8(const PixelYC* yc, const uint8_t* alpha_source, uint8_t* rgba, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const PixelYC p = yc[i];
        // Alpha is read before any byte of this pixel is written, which is what lets alpha_source
        // be rgba itself.
        const uint8_t alpha = alpha_source[4 * i + 3];
        // For Y 4096 with Cb and Cr 0, (255 * 4096 + (3 << 10)) >> 12 = 255, so white comes back
        // as 255.
        rgba[4 * i] = rgb8_of(red8_of, p.y, p.cb, p.cr);
        rgba[4 * i + 1] = rgb8_of(green8_of, p.y, p.cb, p.cr);
        rgba[4 * i + 2] = rgb8_of(blue8_of, p.y, p.cb, p.cr);
        rgba[4 * i + 3] = alpha;
    }
}

}  // namespace

const RgbaKernels scalar_rgba_kernels = {
    .name = "scalar",
    .rgba8_to_yc = rgba8_to_yc,
    .yc_to_rgba8 = yc_to_rgba8,
};

const RgbaKernels& rgba_kernels_for(frame_driver::SimdLevel level) {
#if defined(YC48_KERNELS_HAVE_X86)
    static constexpr const RgbaKernels* ladder[] = {&scalar_rgba_kernels, &sse2_rgba_kernels,
                                                    &avx2_rgba_kernels, &avx512_rgba_kernels};
    return *ladder[static_cast<int>(level)];
#else
    (void)level;
    return scalar_rgba_kernels;
#endif
}

// The kernels are chosen on the first call only; later changes to YC_SIMD_CAP leave the choice as
// it was.
const RgbaKernels& process_rgba_kernels() {
    static const RgbaKernels& kernels =
        rgba_kernels_for(frame_driver::simd_level_under_cap(std::getenv("YC_SIMD_CAP")));
    return kernels;
}

}  // namespace yc48_kernels
