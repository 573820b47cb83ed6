// SPDX-License-Identifier: GPL-2.0-or-later
// SSE2 segment kernels: four samples per vector. SSE2 is the one extension
// every CPU that runs the 32-bit host has, so this is the floor of the SIMD
// paths. SSE2 has no 32-bit min/max, hence the clamp in 16 bits.
#if defined(__x86_64__) || defined(__i386__)

#include "curvature_smooth/x86/segment_simd.h"
#include "yc48_kernels/x86/vectors_sse2.h"

namespace curvature_smooth {
namespace {

struct SegmentsSse2 : yc48_kernels::Sse2 {
    // Low 16 bits of each lane (sign-extended so that packing cannot
    // saturate), clamped lane by lane.
    SIMD_INLINE static void store_clamped(int16_t* out, Int r, const int16_t* lower,
                                          const int16_t* upper) {
        const Int low16 = low16_of32(r);
        Int v = pack32(low16, low16);
        v = max16(v, load_low(lower));
        v = min16(v, load_low(upper));
        store_low(out, v);
    }
};

}  // namespace

constinit const SegmentKernels sse2_segment_kernels = make_segment_kernels<SegmentsSse2>("sse2");

}  // namespace curvature_smooth

#endif
