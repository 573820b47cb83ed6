// SPDX-License-Identifier: GPL-2.0-or-later
// AVX-512 (F, BW, VL) segment kernels: sixteen samples per vector.
#if defined(__x86_64__) || defined(__i386__)

#include "curvature_smooth/x86/segment_simd.h"
#include "yc48_kernels/x86/vectors_avx512.h"

namespace curvature_smooth {
namespace {

struct SegmentsAvx512 : yc48_kernels::Avx512 {
    // vpmovdw keeps the low 16 bits: exactly the reduction to a sample.
    SIMD_INLINE static void store_clamped(int16_t* out, Int r, const int16_t* lower,
                                          const int16_t* upper) {
        __m256i v = _mm512_cvtepi32_epi16(r);
        v = _mm256_max_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower)));
        v = _mm256_min_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
};

}  // namespace

constinit const SegmentKernels avx512_segment_kernels =
    make_segment_kernels<SegmentsAvx512>("avx512");

}  // namespace curvature_smooth

#endif
