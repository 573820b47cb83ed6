// SPDX-License-Identifier: GPL-2.0-or-later
// SSE2 RGBA kernels: four pixels a vector, through planar blocks.
#if defined(__x86_64__) || defined(__i386__)

#include "yc48_kernels/x86/rgba_simd.h"
#include "yc48_kernels/x86/simd_tables.h"
#include "yc48_kernels/x86/vectors_sse2.h"

namespace yc48_kernels {

constinit const RgbaKernels sse2_rgba_kernels = {
    .name = "sse2",
    .rgba8_to_yc = rgba8_to_yc_in_blocks<Sse2, sse2_plane_kernels>,
    .yc_to_rgba8 = yc_to_rgba8_in_blocks<Sse2, sse2_plane_kernels>,
};

}  // namespace yc48_kernels

#endif
