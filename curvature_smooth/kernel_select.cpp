// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time choice of the segment kernels: the widest instruction set that the
// CPU has and the operating system saves across thread switches, capped by
// the environment variable YC_SIMD_CAP so that tests can force each path.
#include <cstdlib>

#include "curvature_smooth/segment_kernels.h"
#include "curvature_smooth/x86/simd_kernels.h"
#include "frame_driver/simd_level.h"

namespace curvature_smooth {

using frame_driver::SimdLevel;

namespace {

#if defined(CURVATURE_SMOOTH_HAS_X86_KERNELS)

const SegmentKernels& kernels_for(SimdLevel level) {
    switch (level) {
        case SimdLevel::avx512:
            return avx512_segment_kernels;
        case SimdLevel::avx2:
            return avx2_segment_kernels;
        case SimdLevel::sse2:
            return sse2_segment_kernels;
        case SimdLevel::scalar:
            break;
    }
    return scalar_segment_kernels;
}

#else

const SegmentKernels& kernels_for(SimdLevel) {
    return scalar_segment_kernels;
}

#endif

}  // namespace

const SegmentKernels& segment_kernels_under_cap(const char* cap) {
    return kernels_for(frame_driver::simd_level_under_cap(cap));
}

// The choice is made once: the CPU and the cap do not change while the
// process runs, and the frame path never asks the CPU again.
const SegmentKernels& process_segment_kernels() {
    static const SegmentKernels& kernels = segment_kernels_under_cap(std::getenv("YC_SIMD_CAP"));
    return kernels;
}

}  // namespace curvature_smooth
