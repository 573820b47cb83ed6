// SPDX-License-Identifier: GPL-2.0-or-later
// AVX2 segment kernels: eight samples per vector, four doubles per division.
#if defined(__x86_64__) || defined(__i386__)

#include "curvature_smooth/x86/segment_simd.h"
#include "yc48_kernels/x86/vectors_avx2.h"

namespace curvature_smooth {
namespace {

struct SegmentsAvx2 : yc48_kernels::Avx2 {
    // Low 16 bits of each lane (sign-extended so that packing cannot
    // saturate), clamped lane by lane.
    SIMD_INLINE static void store_clamped(int16_t* out, Int r, const int16_t* lower,
                                          const int16_t* upper) {
        auto v = pack32(low16_of32(r));
        v = Eight::max16(v, Eight::load(lower));
        v = Eight::min16(v, Eight::load(upper));
        Eight::store(out, v);
    }
};

}  // namespace

constinit const SegmentKernels avx2_segment_kernels = make_segment_kernels<SegmentsAvx2>("avx2");

}  // namespace curvature_smooth

#endif
