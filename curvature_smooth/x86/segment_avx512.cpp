// AVX-512 (F, BW, VL) segment kernels: sixteen samples per vector.
#if defined(__x86_64__) || defined(__i386__)

// GCC 12's AVX-512 headers build their "undefined" vectors from themselves,
// which trips these warnings inside the headers on every cast and extract.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "curvature_smooth/x86/segment_simd.h"
#include "curvature_smooth/x86/simd_kernels.h"

namespace curvature_smooth {
namespace {

struct Avx512 {
    static constexpr int32_t lanes = 16;
    using I32 = __m512i;
    using F64 = __m512d;

    static I32 load(const int16_t* p) {
        return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static I32 add(I32 a, I32 b) { return _mm512_add_epi32(a, b); }
    static I32 sub(I32 a, I32 b) { return _mm512_sub_epi32(a, b); }
    static I32 bit_or(I32 a, I32 b) { return _mm512_or_si512(a, b); }
    static bool all_zero(I32 a) { return _mm512_test_epi32_mask(a, a) == 0; }

    static F64 set(double v) { return _mm512_set1_pd(v); }
    static F64 add(F64 a, F64 b) { return _mm512_add_pd(a, b); }
    static F64 sub(F64 a, F64 b) { return _mm512_sub_pd(a, b); }
    static F64 mul(F64 a, F64 b) { return _mm512_mul_pd(a, b); }
    static F64 div(F64 a, F64 b) { return _mm512_div_pd(a, b); }
    static F64 min(F64 a, F64 b) { return _mm512_min_pd(a, b); }
    static F64 low_f64(I32 a) { return _mm512_cvtepi32_pd(_mm512_castsi512_si256(a)); }
    static F64 high_f64(I32 a) { return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(a, 1)); }
    static I32 truncate(F64 lo, F64 hi) {
        return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(lo)),
                                  _mm512_cvttpd_epi32(hi), 1);
    }

    // vpmovdw keeps the low 16 bits: exactly the reduction to a sample.
    static void store_clamped(int16_t* out, I32 r, const int16_t* lower, const int16_t* upper) {
        __m256i v = _mm512_cvtepi32_epi16(r);
        v = _mm256_max_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower)));
        v = _mm256_min_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
};

}  // namespace

constinit const SegmentKernels avx512_segment_kernels = make_segment_kernels<Avx512>("avx512");

}  // namespace curvature_smooth

#endif
