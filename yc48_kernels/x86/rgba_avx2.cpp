// SPDX-License-Identifier: GPL-2.0-or-later
// AVX2 RGBA kernels: eight pixels a vector, through planar blocks.
#if defined(__x86_64__) || defined(__i386__)

#include "yc48_kernels/x86/rgba_simd.h"
#include "yc48_kernels/x86/simd_tables.h"
#include "yc48_kernels/x86/vectors_avx2.h"

namespace yc48_kernels {

constinit const RgbaKernels avx2_rgba_kernels = {
    .name = "avx2",
    .rgba8_to_yc = rgba8_to_yc_in_blocks<Avx2, avx2_plane_kernels>,
    .yc_to_rgba8 = yc_to_rgba8_in_blocks<Avx2, avx2_plane_kernels>,
};

}  // namespace yc48_kernels

#endif
