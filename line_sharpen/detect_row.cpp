/*
 * Marks the pixels of one row that may belong to a thin dark line. A centre pixel counts when
 * three tests all hold. First, for any of its four pairs of opposite neighbours (two diagonal,
 * vertical, horizontal), both neighbours are brighter than its luminance plus the difference
 * threshold. Second, its cb or its cr lies within ±chroma. Third, its luminance is below the luma
 * threshold. mark_line_pixels runs the SSE2 kernel over whole groups of eight columns and leaves
 * the remainder to the scalar loop, which applies the same tests.
 */
#include <algorithm>

#include <emmintrin.h>

#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

namespace {

// The columns that the eight-column steps leave over, one at a time; the
// tests are the same, written without branches.
void mark_columns(const DetectionRows& rows, int32_t from, int32_t count,
                  const DetectionThresholds& t, uint8_t* flags) {
    // Flag i belongs to centre pixel i + 1, with columns i .. i + 2 as its neighbours, so every
    // row holds count + 2 columns.
    const int16_t* up = rows.above;
    const int16_t* mid = rows.centre;
    const int16_t* down = rows.below;
    for (int32_t i = from; i < count; ++i) {
        const int16_t y = mid[i + 1];
        // The int16_t cast wraps exactly as _mm_add_epi16 does, so both paths give the same
        // verdict for every input.
        const auto limit = static_cast<int16_t>(y + t.difference);
        const bool line = ((up[i] > limit) & (down[i + 2] > limit)) |
                          ((up[i + 1] > limit) & (down[i + 1] > limit)) |
                          ((up[i + 2] > limit) & (down[i] > limit)) |
                          ((mid[i] > limit) & (mid[i + 2] > limit));
        const int16_t cb = rows.cb[i + 1];
        const int16_t cr = rows.cr[i + 1];
        const bool colourless =
            ((cb >= -t.chroma) & (cb <= t.chroma)) | ((cr >= -t.chroma) & (cr <= t.chroma));
        const bool dark = y < t.luma;
        // The verdict is ORed into the flag rather than stored, so the caller clears the flags
        // first; & of bools yields 0 or 1.
        flags[i] = static_cast<uint8_t>(flags[i] | (line & colourless & dark));
    }
}

inline __m128i load_lanes(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The same tests eight columns at a time with SSE2, whose 16-bit compares
// the compiler does not combine this tightly on its own. A band test
// -t <= v <= t is v > -t - 1 and not v > t.
int32_t mark_eight_at_a_time(const DetectionRows& rows, int32_t count, const DetectionThresholds& t,
                             uint8_t* flags) {
    const __m128i difference = _mm_set1_epi16(t.difference);
    const __m128i luma = _mm_set1_epi16(t.luma);
    // Example: chroma 60 gives band_low -61, so -60 is in the band and -61 is not.
    const __m128i band_low = _mm_set1_epi16(static_cast<int16_t>(-t.chroma - 1));
    const __m128i band_high = _mm_set1_epi16(t.chroma);
    const __m128i ones = _mm_set1_epi8(1);
    int32_t i = 0;
    // Only whole groups are done here. With count 21, columns 0..15 are marked here and 16..20 in
    // mark_columns. The furthest load reaches column i + 9, which is at most count + 1.
    for (; i + 8 <= count; i += 8) {
        const __m128i y = load_lanes(rows.centre + i + 1);
        const __m128i limit = _mm_add_epi16(y, difference);
        auto brighter = [&](const int16_t* p) { return _mm_cmpgt_epi16(load_lanes(p), limit); };
        const __m128i line = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(brighter(rows.above + i), brighter(rows.below + i + 2)),
                         _mm_and_si128(brighter(rows.above + i + 1), brighter(rows.below + i + 1))),
            _mm_or_si128(_mm_and_si128(brighter(rows.above + i + 2), brighter(rows.below + i)),
                         _mm_and_si128(brighter(rows.centre + i), brighter(rows.centre + i + 2))));
        auto in_band = [&](const int16_t* p) {
            const __m128i v = load_lanes(p);
            return _mm_andnot_si128(_mm_cmpgt_epi16(v, band_high), _mm_cmpgt_epi16(v, band_low));
        };
        const __m128i colourless = _mm_or_si128(in_band(rows.cb + i + 1), in_band(rows.cr + i + 1));
        const __m128i dark = _mm_cmplt_epi16(y, luma);
        const __m128i marked = _mm_and_si128(_mm_and_si128(line, colourless), dark);
        // Packing saturates each all-ones lane to byte 0xff and each zero lane to 0. ANDing with
        // ones turns these into flags of 1 and 0, and only the low eight bytes are merged and
        // stored.
        const __m128i bytes = _mm_and_si128(_mm_packs_epi16(marked, marked), ones);
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(flags + i), _mm_or_si128(old, bytes));
    }
    return i;
}

}  // namespace

void mark_line_pixels(const DetectionRows& rows, int32_t count, const DetectionThresholds& t,
                      uint8_t* flags) {
    const int32_t done = mark_eight_at_a_time(rows, count, t, flags);
    mark_columns(rows, done, count, t, flags);
}

}  // namespace line_sharpen
