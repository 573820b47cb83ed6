#include <algorithm>
#include <array>
#include <cstring>

#include <emmintrin.h>

#include "line_sharpen/mask_runs.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

namespace {

constexpr int32_t group_pixels = 8;
constexpr int32_t group_samples = group_pixels * 3;

// For each pattern of marks of eight pixels (bit k for pixel k), all ones in
// the 24 samples of the marked pixels: the masks that select the highlight.
constexpr std::array<std::array<uint16_t, group_samples>, 256> sample_masks() {
    std::array<std::array<uint16_t, group_samples>, 256> masks{};
    for (std::size_t pattern = 0; pattern < masks.size(); ++pattern) {
        for (int32_t sample = 0; sample < group_samples; ++sample) {
            masks[pattern][sample] = (pattern >> (sample / 3)) & 1 ? 0xffff : 0;
        }
    }
    return masks;
}

alignas(16) constexpr std::array<std::array<uint16_t, group_samples>, 256> highlight_masks =
    sample_masks();
static_assert(sizeof(PixelYC) * group_pixels == 3 * sizeof(__m128i));

// Eight pixels at a time: three vectors of samples, each blended with the
// highlight under the mask of the group's marks.
int32_t paint_eight_at_a_time(const PixelYC* source, PixelYC* target, const uint8_t* flags,
                              int32_t count) {
    const __m128i highlight = _mm_set1_epi16(highlight_value);
    int32_t i = 0;
    for (; i + group_pixels <= count; i += group_pixels) {
        const __m128i group_flags = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + i));
        const int marks =
            ~_mm_movemask_epi8(_mm_cmpeq_epi8(group_flags, _mm_setzero_si128())) & 0xff;
        const auto* from = reinterpret_cast<const __m128i*>(source + i);
        auto* to = reinterpret_cast<__m128i*>(target + i);
        const auto* masks = reinterpret_cast<const __m128i*>(
            highlight_masks[static_cast<std::size_t>(marks)].data());
        for (int v = 0; v < 3; ++v) {
            const __m128i samples = _mm_loadu_si128(from + v);
            const __m128i mask = _mm_load_si128(masks + v);
            _mm_storeu_si128(to + v, _mm_or_si128(_mm_and_si128(mask, highlight),
                                                  _mm_andnot_si128(mask, samples)));
        }
    }
    return i;
}

}  // namespace

// Eight pixels at a time; the rest with unmarked runs copied whole.
void paint_pixels(const PixelYC* source, PixelYC* target, const uint8_t* flags, int32_t count) {
    const PixelYC highlight{highlight_value, highlight_value, highlight_value};
    int32_t c = paint_eight_at_a_time(source, target, flags, count);
    while (c < count) {
        const int32_t marked = next_marked(flags, c, count);
        std::memcpy(target + c, source + c, static_cast<std::size_t>(marked - c) * sizeof(PixelYC));
        c = next_unmarked(flags, marked, count);
        std::fill(target + marked, target + c, highlight);
    }
}

}  // namespace line_sharpen
