// SPDX-License-Identifier: GPL-2.0-or-later
// SSE2 row kernels: eight 16-bit lanes, four 32-bit ones. SSE2 is the one
// extension every CPU that runs the 32-bit host has, so this is the floor of
// the SIMD paths.
#if defined(__x86_64__) || defined(__i386__)

#include <array>
#include <cstddef>

#include <emmintrin.h>

#include "line_sharpen/x86/row_simd.h"
#include "line_sharpen/x86/simd_kernels.h"

namespace line_sharpen {
namespace {

// For each pattern of marks of eight pixels (bit k for pixel k), all ones
// in the 24 samples of the unmarked pixels.
constexpr std::array<std::array<uint16_t, 24>, 256> unmarked_sample_masks() {
    std::array<std::array<uint16_t, 24>, 256> masks{};
    for (std::size_t pattern = 0; pattern < masks.size(); ++pattern) {
        for (int32_t sample = 0; sample < 24; ++sample) {
            masks[pattern][sample] = (pattern >> (sample / 3)) & 1 ? 0 : 0xffff;
        }
    }
    return masks;
}

alignas(16) constexpr std::array<std::array<uint16_t, 24>, 256> unmarked_masks =
    unmarked_sample_masks();

struct Sse2 {
    static constexpr int32_t lanes = 8;
    static constexpr int32_t lanes32 = 4;
    using I16 = __m128i;
    using I32 = __m128i;
    using F32 = __m128;

    static __m128i load(const void* p) {
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
    }
    static void store(void* p, __m128i v) {
        _mm_storeu_si128(static_cast<__m128i*>(p), v);
    }
    static __m128i set16(int16_t v) {
        return _mm_set1_epi16(v);
    }
    static __m128i add16(__m128i a, __m128i b) {
        return _mm_add_epi16(a, b);
    }
    static __m128i cmpgt16(__m128i a, __m128i b) {
        return _mm_cmpgt_epi16(a, b);
    }
    static __m128i bit_and(__m128i a, __m128i b) {
        return _mm_and_si128(a, b);
    }
    static __m128i bit_or(__m128i a, __m128i b) {
        return _mm_or_si128(a, b);
    }
    static __m128i and_not(__m128i a, __m128i b) {
        return _mm_andnot_si128(a, b);
    }

    static __m128i set8(int8_t v) {
        return _mm_set1_epi8(v);
    }
    static __m128i add8(__m128i a, __m128i b) {
        return _mm_add_epi8(a, b);
    }
    static __m128i max_u8(__m128i a, __m128i b) {
        return _mm_max_epu8(a, b);
    }
    static __m128i cmpeq8(__m128i a, __m128i b) {
        return _mm_cmpeq_epi8(a, b);
    }

    static void or_marks(uint8_t* flags, __m128i marked) {
        const __m128i bytes = _mm_and_si128(_mm_packs_epi16(marked, marked), _mm_set1_epi8(1));
        auto* out = reinterpret_cast<__m128i*>(flags);
        _mm_storel_epi64(out, _mm_or_si128(_mm_loadl_epi64(out), bytes));
    }

    static void load_pixels(const PixelYC* pixels, __m128i& a, __m128i& b, __m128i& c) {
        const auto* samples = reinterpret_cast<const __m128i*>(pixels);
        a = _mm_loadu_si128(samples);
        b = _mm_loadu_si128(samples + 1);
        c = _mm_loadu_si128(samples + 2);
    }
    static __m128i unpack_low16(__m128i a, __m128i b) {
        return _mm_unpacklo_epi16(a, b);
    }
    static __m128i high_half(__m128i v) {
        return _mm_unpackhi_epi64(v, v);
    }

    // SSE2 has no byte shuffle: the masks of the eight flags' pattern come
    // from a table.
    static void unmarked_samples(const uint8_t* flags, __m128i (&masks)[3]) {
        const __m128i group_flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags));
        const int marks =
            ~_mm_movemask_epi8(_mm_cmpeq_epi8(group_flags, _mm_setzero_si128())) & 0xff;
        const auto* row = reinterpret_cast<const __m128i*>(
            unmarked_masks[static_cast<std::size_t>(marks)].data());
        for (int v = 0; v < 3; ++v) {
            masks[v] = _mm_load_si128(row + v);
        }
    }

    // Sign extension of four 16-bit samples: each moved to the top half of
    // a 32-bit lane and shifted down arithmetically.
    static __m128i widen_luma(const int16_t* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    }
    static __m128i load32(const int32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static __m128i set32(int32_t v) {
        return _mm_set1_epi32(v);
    }
    static __m128i add32(__m128i a, __m128i b) {
        return _mm_add_epi32(a, b);
    }
    static __m128i sub32(__m128i a, __m128i b) {
        return _mm_sub_epi32(a, b);
    }
    static __m128i cmpgt32(__m128i a, __m128i b) {
        return _mm_cmpgt_epi32(a, b);
    }
    static __m128 to_float(__m128i a) {
        return _mm_cvtepi32_ps(a);
    }
    static __m128 setf(float v) {
        return _mm_set1_ps(v);
    }
    static __m128 div(__m128 a, __m128 b) {
        return _mm_div_ps(a, b);
    }
    static __m128 mul(__m128 a, __m128 b) {
        return _mm_mul_ps(a, b);
    }
    static __m128i truncate(__m128 a) {
        return _mm_cvttps_epi32(a);
    }
    static __m128i pack_eight(const __m128i (&parts)[2]) {
        return _mm_packs_epi32(parts[0], parts[1]);
    }
};

static_assert(sizeof(PixelYC) * Sse2::lanes == 3 * sizeof(__m128i));

}  // namespace

constinit const RowKernels sse2_row_kernels = make_row_kernels<Sse2>("sse2");

}  // namespace line_sharpen

#endif
