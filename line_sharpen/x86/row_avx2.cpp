// SPDX-License-Identifier: GPL-2.0-or-later
// AVX2 row kernels: sixteen 16-bit lanes, eight 32-bit ones.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "line_sharpen/x86/row_simd.h"
#include "line_sharpen/x86/simd_kernels.h"

namespace line_sharpen {
namespace {

// The flag byte of each 16-bit sample, both bytes of a sample taking it:
// samples 0..7, 8..15 and 16..23 of a group of eight pixels.
__m128i flag_of_samples(int part, int first_pixel) {
    alignas(16) int8_t pick[16];
    for (int b = 0; b < 16; ++b) {
        pick[b] = static_cast<int8_t>(first_pixel + (part * 8 + b / 2) / 3);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
}

struct Avx2 {
    static constexpr int32_t lanes = 16;
    static constexpr int32_t lanes32 = 8;
    using I16 = __m256i;
    using I32 = __m256i;
    using F32 = __m256;

    static __m256i load(const void* p) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    static void store(void* p, __m256i v) {
        _mm256_storeu_si256(static_cast<__m256i*>(p), v);
    }
    static __m256i set16(int16_t v) {
        return _mm256_set1_epi16(v);
    }
    static __m256i add16(__m256i a, __m256i b) {
        return _mm256_add_epi16(a, b);
    }
    static __m256i cmpgt16(__m256i a, __m256i b) {
        return _mm256_cmpgt_epi16(a, b);
    }
    static __m256i bit_and(__m256i a, __m256i b) {
        return _mm256_and_si256(a, b);
    }
    static __m256i bit_or(__m256i a, __m256i b) {
        return _mm256_or_si256(a, b);
    }
    static __m256i and_not(__m256i a, __m256i b) {
        return _mm256_andnot_si256(a, b);
    }

    static __m256i set8(int8_t v) {
        return _mm256_set1_epi8(v);
    }
    static __m256i add8(__m256i a, __m256i b) {
        return _mm256_add_epi8(a, b);
    }
    static __m256i max_u8(__m256i a, __m256i b) {
        return _mm256_max_epu8(a, b);
    }
    static __m256i cmpeq8(__m256i a, __m256i b) {
        return _mm256_cmpeq_epi8(a, b);
    }

    static void or_marks(uint8_t* flags, __m256i marked) {
        const __m128i bytes = _mm_and_si128(
            _mm_packs_epi16(_mm256_castsi256_si128(marked), _mm256_extracti128_si256(marked, 1)),
            _mm_set1_epi8(1));
        auto* out = reinterpret_cast<__m128i*>(flags);
        _mm_storeu_si128(out, _mm_or_si128(_mm_loadu_si128(out), bytes));
    }

    // Sixteen pixels, 48 interleaved samples: the lower 128-bit lanes take
    // the first eight pixels, the upper ones the next eight, so that the
    // in-lane interleaving rounds sort both groups at once and each
    // component comes out as sixteen consecutive samples.
    static __m256i two_groups(const __m128i* samples, int v) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(samples + v)),
                                       _mm_loadu_si128(samples + 3 + v), 1);
    }
    static void load_pixels(const PixelYC* pixels, __m256i& a, __m256i& b, __m256i& c) {
        const auto* samples = reinterpret_cast<const __m128i*>(pixels);
        a = two_groups(samples, 0);
        b = two_groups(samples, 1);
        c = two_groups(samples, 2);
    }
    static __m256i unpack_low16(__m256i a, __m256i b) {
        return _mm256_unpacklo_epi16(a, b);
    }
    static __m256i high_half(__m256i v) {
        return _mm256_unpackhi_epi64(v, v);
    }

    // Each sample's flag is picked out of the sixteen flags (present in both
    // 128-bit lanes) by a byte shuffle within its lane. Vector v holds
    // samples 16v .. 16v + 15 of the sixteen pixels: parts (0, 1), (2, 0)
    // and (1, 2) of the first and second group of eight.
    static void unmarked_samples(const uint8_t* flags, __m256i (&masks)[3]) {
        static const __m256i picks[3] = {
            _mm256_setr_m128i(flag_of_samples(0, 0), flag_of_samples(1, 0)),
            _mm256_setr_m128i(flag_of_samples(2, 0), flag_of_samples(0, 8)),
            _mm256_setr_m128i(flag_of_samples(1, 8), flag_of_samples(2, 8)),
        };
        const __m256i group_flags =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags)));
        for (int v = 0; v < 3; ++v) {
            masks[v] = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(group_flags, picks[v]),
                                         _mm256_setzero_si256());
        }
    }

    static __m256i widen_luma(const int16_t* p) {
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static __m256i load32(const int32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static __m256i set32(int32_t v) {
        return _mm256_set1_epi32(v);
    }
    static __m256i add32(__m256i a, __m256i b) {
        return _mm256_add_epi32(a, b);
    }
    static __m256i sub32(__m256i a, __m256i b) {
        return _mm256_sub_epi32(a, b);
    }
    static __m256i cmpgt32(__m256i a, __m256i b) {
        return _mm256_cmpgt_epi32(a, b);
    }
    static __m256 to_float(__m256i a) {
        return _mm256_cvtepi32_ps(a);
    }
    static __m256 setf(float v) {
        return _mm256_set1_ps(v);
    }
    static __m256 div(__m256 a, __m256 b) {
        return _mm256_div_ps(a, b);
    }
    static __m256 mul(__m256 a, __m256 b) {
        return _mm256_mul_ps(a, b);
    }
    static __m256i truncate(__m256 a) {
        return _mm256_cvttps_epi32(a);
    }
    static __m128i pack_eight(const __m256i (&parts)[1]) {
        return _mm_packs_epi32(_mm256_castsi256_si128(parts[0]),
                               _mm256_extracti128_si256(parts[0], 1));
    }
};

static_assert(sizeof(PixelYC) * Avx2::lanes == 3 * sizeof(__m256i));

}  // namespace

constinit const RowKernels avx2_row_kernels = make_row_kernels<Avx2>("avx2");

}  // namespace line_sharpen

#endif
