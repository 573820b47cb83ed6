// SPDX-License-Identifier: GPL-2.0-or-later
// The SIMD variants of the segment kernels, one table per instruction set.
// Only x86 builds have them; call a table only when the CPU (and the OS's
// saving of its registers) supports it: segment_kernels_under_cap does that.
#pragma once

#include "curvature_smooth/segment_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define CURVATURE_SMOOTH_HAS_X86_KERNELS 1

namespace curvature_smooth {

extern const SegmentKernels sse2_segment_kernels;
extern const SegmentKernels avx2_segment_kernels;    // AVX2
extern const SegmentKernels avx512_segment_kernels;  // AVX-512 F, BW and VL

}  // namespace curvature_smooth
#endif
