// SPDX-License-Identifier: GPL-2.0-or-later
// AVX2 row kernels: sixteen 16-bit lanes, eight 32-bit ones.
#if defined(__x86_64__) || defined(__i386__)

#include "line_sharpen/x86/row_simd.h"
#include "yc48_kernels/x86/vectors_avx2.h"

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

struct RowsAvx2 : yc48_kernels::Avx2 {
    SIMD_INLINE static void or_marks(uint8_t* flags, Int marked) {
        const auto bytes =
            Eight::bit_and(_mm_packs_epi16(low128(marked), high128(marked)), Eight::set8(1));
        Eight::store(flags, Eight::bit_or(Eight::load(flags), bytes));
    }

    // Each sample's flag is picked out of the sixteen flags (present in both
    // 128-bit lanes) by a byte shuffle within its lane. Vector v holds
    // samples 16v .. 16v + 15 of the sixteen pixels: parts (0, 1), (2, 0)
    // and (1, 2) of the first and second group of eight.
    SIMD_INLINE static void unmarked_samples(const uint8_t* flags, Int (&masks)[3]) {
        static const __m256i picks[3] = {
            _mm256_setr_m128i(flag_of_samples(0, 0), flag_of_samples(1, 0)),
            _mm256_setr_m128i(flag_of_samples(2, 0), flag_of_samples(0, 8)),
            _mm256_setr_m128i(flag_of_samples(1, 8), flag_of_samples(2, 8)),
        };
        const Int group_flags = _mm256_broadcastsi128_si256(Eight::load(flags));
        for (int v = 0; v < 3; ++v) {
            masks[v] = cmpeq8(_mm256_shuffle_epi8(group_flags, picks[v]), zero());
        }
    }

    SIMD_INLINE static Eight::Int pack_eight(const Int (&parts)[1]) {
        return pack32(parts[0]);
    }
};

}  // namespace

constinit const RowKernels avx2_row_kernels = make_row_kernels<RowsAvx2>("avx2");

}  // namespace line_sharpen

#endif
