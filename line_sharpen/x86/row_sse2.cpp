// SPDX-License-Identifier: GPL-2.0-or-later
// SSE2 row kernels: eight 16-bit lanes, four 32-bit ones. SSE2 is the one
// extension every CPU that runs the 32-bit host has, so this is the floor of
// the SIMD paths.
#if defined(__x86_64__) || defined(__i386__)

#include <array>
#include <cstddef>

#include "line_sharpen/x86/row_simd.h"
#include "yc48_kernels/x86/vectors_sse2.h"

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

struct RowsSse2 : yc48_kernels::Sse2 {
    SIMD_INLINE static void or_marks(uint8_t* flags, Int marked) {
        const Int bytes = bit_and(_mm_packs_epi16(marked, marked), set8(1));
        store_low(flags, bit_or(load_low(flags), bytes));
    }

    // SSE2 has no byte shuffle: the masks of the eight flags' pattern come
    // from a table.
    SIMD_INLINE static void unmarked_samples(const uint8_t* flags, Int (&masks)[3]) {
        const int marks = ~byte_signs(cmpeq8(load_low(flags), zero())) & 0xff;
        const auto* row = reinterpret_cast<const __m128i*>(
            unmarked_masks[static_cast<std::size_t>(marks)].data());
        for (int v = 0; v < 3; ++v) {
            masks[v] = _mm_load_si128(row + v);
        }
    }

    SIMD_INLINE static Int pack_eight(const Int (&parts)[2]) {
        return pack32(parts[0], parts[1]);
    }
};

}  // namespace

constinit const RowKernels sse2_row_kernels = make_row_kernels<RowsSse2>("sse2");

}  // namespace line_sharpen

#endif
