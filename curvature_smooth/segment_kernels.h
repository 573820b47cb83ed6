// SPDX-License-Identifier: GPL-2.0-or-later
// The inner loop of the curvature update: one segment of one plane's row,
// on planar 16-bit samples.
//
// The frame driver keeps each plane of the rows it works on in planar rows
// and hands every segment to one of these kernels. Every variant (the plain
// C++ reference and each SIMD path) has this signature and must give
// bit-identical samples.
#pragma once

#include <cstdint>

#include "curvature_smooth/settings.h"
#include "host_interface/filter_plugin.h"
#include "yc48_kernels/kernel_select.h"
#include "yc48_kernels/plane_kernels.h"

namespace curvature_smooth {

// Writes out[0 .. count) from the 3x3 neighbourhoods in `above`, `here` and
// `below` (the same columns of the rows above, at and below), reading
// columns -1 .. count of each. The result is reduced to 16 bits and clamped
// to the plane's range (luma_minimum..luma_maximum, chroma_minimum..
// chroma_maximum). Writes nothing
// else; `out` may not overlap the inputs.
using SegmentKernel = void (*)(int16_t* out, const int16_t* above, const int16_t* here,
                               const int16_t* below, int32_t count, double coefficient);

struct SegmentKernels {
    const char* name;  // "scalar", "sse2", "avx2", "avx512"
    // The kernel layer's plane split and merge of the same level
    // (kernel_select.h).
    const yc48_kernels::PlaneKernels* planes;
    SegmentKernel luma[stencil_count];  // indexed by stencil
    SegmentKernel chroma[stencil_count];
};

// The plain C++ reference.
extern const SegmentKernels scalar_segment_kernels;

// The SIMD variants (x86 only); their planes are filled by the selector.
extern const SegmentKernels sse2_segment_kernels;
extern const SegmentKernels avx2_segment_kernels;
extern const SegmentKernels avx512_segment_kernels;  // AVX-512 F, BW and VL

// The rungs of the kernel ladder (yc48_kernels/kernel_select.h): a variant
// for every instruction set.
inline constexpr yc48_kernels::KernelLadder<SegmentKernels> kernel_rungs = {
    &scalar_segment_kernels, X86_RUNG(sse2_segment_kernels), X86_RUNG(avx2_segment_kernels),
    X86_RUNG(avx512_segment_kernels)};

// The widest variant this CPU runs under the cap `cap`, and the one this
// process uses (yc48_kernels::KernelSelector): tests and benchmarks reach
// every path through the first.
inline const SegmentKernels& segment_kernels_under_cap(const char* cap) {
    return yc48_kernels::selector<kernel_rungs>().under_cap(cap);
}

inline const SegmentKernels& process_segment_kernels() {
    return yc48_kernels::selector<kernel_rungs>().for_process();
}

}  // namespace curvature_smooth
