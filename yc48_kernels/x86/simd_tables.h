// SPDX-License-Identifier: GPL-2.0-or-later
// The SIMD variants of the plane and RGBA kernels, one table per
// instruction set.
// Only x86 builds have them; kernel_select.h hands out a table only when the
// CPU (and the OS's saving of its registers) supports it.
#pragma once

#include "yc48_kernels/plane_kernels.h"
#include "yc48_kernels/rgba_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define YC48_KERNELS_HAVE_X86 1

namespace yc48_kernels {

extern const PlaneKernels sse2_plane_kernels;
extern const PlaneKernels avx2_plane_kernels;
extern const PlaneKernels avx512_plane_kernels;  // AVX-512 F, BW and VL

extern const RgbaKernels sse2_rgba_kernels;
extern const RgbaKernels avx2_rgba_kernels;
extern const RgbaKernels avx512_rgba_kernels;

}  // namespace yc48_kernels
#endif
