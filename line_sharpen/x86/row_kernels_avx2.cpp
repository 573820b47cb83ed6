// AVX2 variants of the row kernels, twice the columns of the SSE2 ones per
// step and the same operations on each lane. The columns a step leaves over
// go to the SSE2 kernels, so that no code shared with the rest of the plug-in
// is compiled here for AVX2 (the linker could keep that copy for everyone).
#include <cstring>

#include <immintrin.h>

#include "line_sharpen/pixel_planes.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen::avx2 {
namespace {

inline __m256i load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

inline __m128i load_half(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Sixteen pixels, 48 interleaved samples: the lower 128-bit lanes take the
// first eight pixels, the upper ones the next eight, so that the in-lane
// interleaving rounds of the SSE2 split sort both groups at once and each
// component comes out as sixteen consecutive samples.
inline __m256i high_half(__m256i v) {
    return _mm256_unpackhi_epi64(v, v);
}

inline void interleave_round(__m256i& a, __m256i& b, __m256i& c) {
    const __m256i next_a = _mm256_unpacklo_epi16(a, high_half(b));
    const __m256i next_b = _mm256_unpacklo_epi16(high_half(a), c);
    const __m256i next_c = _mm256_unpacklo_epi16(b, high_half(c));
    a = next_a;
    b = next_b;
    c = next_c;
}

inline __m256i two_groups(const __m128i* samples, int v) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load_half(samples + v)),
                                   load_half(samples + 3 + v), 1);
}

constexpr int32_t split_pixels = 16;
static_assert(sizeof(PixelYC) * split_pixels == 3 * sizeof(__m256i));

void split_planes(const PixelYC* pixels, int32_t count, int16_t* y, int16_t* cb, int16_t* cr) {
    int32_t i = 0;
    for (; i + split_pixels <= count; i += split_pixels) {
        const auto* samples = reinterpret_cast<const __m128i*>(pixels + i);
        __m256i a = two_groups(samples, 0);
        __m256i b = two_groups(samples, 1);
        __m256i c = two_groups(samples, 2);
        interleave_round(a, b, c);
        interleave_round(a, b, c);
        interleave_round(a, b, c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + i), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + i), c);
    }
    copy_planes(pixels + i, count - i, y + i, cb + i, cr + i);
}

// The tests of mark_line_pixels sixteen columns at a time.
void mark_line_pixels(const DetectionRows& rows, int32_t count, const DetectionThresholds& t,
                      uint8_t* flags) {
    const __m256i difference = _mm256_set1_epi16(t.difference);
    const __m256i luma = _mm256_set1_epi16(t.luma);
    const __m256i band_low = _mm256_set1_epi16(static_cast<int16_t>(-t.chroma - 1));
    const __m256i band_high = _mm256_set1_epi16(t.chroma);
    const __m128i ones = _mm_set1_epi8(1);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i y = load(rows.centre + i + 1);
        const __m256i limit = _mm256_add_epi16(y, difference);
        auto brighter = [&](const int16_t* p) { return _mm256_cmpgt_epi16(load(p), limit); };
        const __m256i line = _mm256_or_si256(
            _mm256_or_si256(
                _mm256_and_si256(brighter(rows.above + i), brighter(rows.below + i + 2)),
                _mm256_and_si256(brighter(rows.above + i + 1), brighter(rows.below + i + 1))),
            _mm256_or_si256(
                _mm256_and_si256(brighter(rows.above + i + 2), brighter(rows.below + i)),
                _mm256_and_si256(brighter(rows.centre + i), brighter(rows.centre + i + 2))));
        auto in_band = [&](const int16_t* p) {
            const __m256i v = load(p);
            return _mm256_andnot_si256(_mm256_cmpgt_epi16(v, band_high),
                                       _mm256_cmpgt_epi16(v, band_low));
        };
        const __m256i colourless =
            _mm256_or_si256(in_band(rows.cb + i + 1), in_band(rows.cr + i + 1));
        const __m256i dark = _mm256_cmpgt_epi16(luma, y);
        const __m256i marked = _mm256_and_si256(_mm256_and_si256(line, colourless), dark);
        const __m128i bytes = _mm_and_si128(
            _mm_packs_epi16(_mm256_castsi256_si128(marked), _mm256_extracti128_si256(marked, 1)),
            ones);
        auto* out = reinterpret_cast<__m128i*>(flags + i);
        _mm_storeu_si128(out, _mm_or_si128(_mm_loadu_si128(out), bytes));
    }
    const DetectionRows rest{rows.above + i, rows.centre + i, rows.below + i, rows.cb + i,
                             rows.cr + i};
    line_sharpen::mark_line_pixels(rest, count - i, t, flags + i);
}

// The verdicts of 32 blocks at a time. The count wraps in a byte and is
// compared unsigned, as the byte sum of the SSE2 kernel is.
void block_verdicts(const uint8_t* d0, const uint8_t* d1, const uint8_t* d2, int32_t width,
                    uint8_t* out) {
    const int32_t last_block = width - 3;
    const __m256i two = _mm256_set1_epi8(2);
    const __m256i ones = _mm256_set1_epi8(1);
    int32_t c = 0;
    for (; c + 32 <= last_block + 1; c += 32) {
        __m256i count = _mm256_setzero_si256();
        const uint8_t* const rows[3] = {d0, d1, d2};
        for (const uint8_t* d : rows) {
            count = _mm256_add_epi8(count, load(d + c));
            count = _mm256_add_epi8(count, load(d + c + 1));
            count = _mm256_add_epi8(count, load(d + c + 2));
        }
        const __m256i at_least_two = _mm256_cmpeq_epi8(_mm256_max_epu8(count, two), count);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c),
                            _mm256_and_si256(at_least_two, ones));
    }
    for (; c <= last_block; ++c) {
        const auto count = static_cast<uint8_t>(d0[c] + d0[c + 1] + d0[c + 2] + d1[c] + d1[c + 1] +
                                                d1[c + 2] + d2[c] + d2[c + 1] + d2[c + 2]);
        out[c] = count >= 2 ? 1 : 0;
    }
    out[width - 2] = out[last_block];
    out[width - 1] = out[last_block];
}

constexpr int32_t max_luma = 4096;
constexpr int32_t gain_unit = 128;
constexpr int32_t window_area = window_size * window_size;

// new_luma of the SSE2 kernel on eight lanes: the same single-precision
// operations in the same order, each exact.
inline __m256i new_luma(__m256i sum, __m256i y, const SharpenGains& gains) {
    const __m256 area = _mm256_set1_ps(static_cast<float>(window_area));
    const __m256i mean = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), area));
    const __m256i deviation = _mm256_sub_epi32(mean, y);
    const __m256i above_mean = _mm256_cmpgt_epi32(_mm256_setzero_si256(), deviation);
    const __m256i gain = _mm256_blendv_epi8(_mm256_set1_epi32(gains.dark_gain),
                                            _mm256_set1_epi32(gains.bright_gain), above_mean);
    const __m256 product = _mm256_mul_ps(_mm256_cvtepi32_ps(deviation), _mm256_cvtepi32_ps(gain));
    const __m256i quotient =
        _mm256_cvttps_epi32(_mm256_mul_ps(product, _mm256_set1_ps(1.0f / gain_unit)));
    return _mm256_sub_epi32(_mm256_add_epi32(y, _mm256_set1_epi32(gains.offset_levels)), quotient);
}

// Eight pixels from `luma` on, at least one of them marked, as in the SSE2
// kernel with all eight in one vector.
void sharpen_eight(const int16_t* luma, PixelYC* target, const uint8_t* flags,
                   const int32_t* window_columns, const SharpenGains& gains) {
    const __m128i y = load_half(luma);
    __m256i sum = load(window_columns);
    for (int32_t j = 1; j < window_size; ++j) {
        sum = _mm256_add_epi32(sum, load(window_columns + j));
    }
    const __m256i wide = new_luma(sum, _mm256_cvtepi16_epi32(y), gains);
    const __m128i packed =
        _mm_packs_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    const __m128i limited =
        _mm_min_epi16(_mm_max_epi16(packed, _mm_setzero_si128()), _mm_set1_epi16(max_luma));
    const __m128i marked =
        _mm_cmpgt_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags))),
                        _mm_setzero_si128());
    const __m128i result = _mm_blendv_epi8(y, limited, marked);
    alignas(16) int16_t new_y[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(new_y), result);
    for (int32_t k = 0; k < 8; ++k) {
        target[k].y = new_y[k];
    }
    const int overflowing =
        _mm_movemask_epi8(_mm_and_si128(marked, _mm_cmpgt_epi16(packed, _mm_set1_epi16(max_luma))));
    if (overflowing != 0) {
        for (int32_t k = 0; k < 8; ++k) {
            if ((overflowing >> (2 * k)) & 1) {
                target[k].cb = 0;
                target[k].cr = 0;
            }
        }
    }
}

void sharpen_pixels(const PixelYC* source, const int16_t* luma, PixelYC* target,
                    const uint8_t* flags, const int32_t* window_columns, int32_t count,
                    const SharpenGains& gains) {
    const int32_t whole = count / 8 * 8;
    std::memcpy(target, source, static_cast<std::size_t>(whole) * sizeof(PixelYC));
    for (int32_t i = 0; i < whole; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, flags + i, sizeof eight);
        if (eight != 0) {
            sharpen_eight(luma + i, target + i, flags + i, window_columns + i, gains);
        }
    }
    line_sharpen::sharpen_pixels(source + whole, luma + whole, target + whole, flags + whole,
                                 window_columns + whole, count - whole, gains);
}

// Sixteen pixels, 48 samples in three vectors: each sample's flag is picked
// out of the sixteen flags (present in both 128-bit lanes) by a byte shuffle
// within its lane, and a sample whose flag is set takes the highlight.
constexpr int32_t paint_pixels_per_step = 16;
static_assert(sizeof(PixelYC) * paint_pixels_per_step == 3 * sizeof(__m256i));

// The flag byte of each 16-bit sample, both bytes of a sample taking it:
// samples 0..7, 8..15 and 16..23 of a group of eight pixels.
inline __m128i flag_of_samples(int part, int first_pixel) {
    alignas(16) int8_t pick[16];
    for (int b = 0; b < 16; ++b) {
        pick[b] = static_cast<int8_t>(first_pixel + (part * 8 + b / 2) / 3);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
}

void paint_pixels(const PixelYC* source, PixelYC* target, const uint8_t* flags, int32_t count) {
    const __m256i highlight = _mm256_set1_epi16(highlight_value);
    // Vector v holds samples 16v .. 16v + 15 of the sixteen pixels: parts
    // (0, 1), (2, 0) and (1, 2) of the first and second group of eight.
    const __m256i picks[3] = {
        _mm256_setr_m128i(flag_of_samples(0, 0), flag_of_samples(1, 0)),
        _mm256_setr_m128i(flag_of_samples(2, 0), flag_of_samples(0, 8)),
        _mm256_setr_m128i(flag_of_samples(1, 8), flag_of_samples(2, 8)),
    };
    int32_t i = 0;
    for (; i + paint_pixels_per_step <= count; i += paint_pixels_per_step) {
        const __m256i group_flags = _mm256_broadcastsi128_si256(load_half(flags + i));
        const auto* from = reinterpret_cast<const __m256i*>(source + i);
        auto* to = reinterpret_cast<__m256i*>(target + i);
        for (int v = 0; v < 3; ++v) {
            const __m256i unmarked = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(group_flags, picks[v]),
                                                       _mm256_setzero_si256());
            _mm256_storeu_si256(to + v, _mm256_blendv_epi8(highlight, load(from + v), unmarked));
        }
    }
    line_sharpen::paint_pixels(source + i, target + i, flags + i, count - i);
}

}  // namespace
}  // namespace line_sharpen::avx2

namespace line_sharpen {

const RowKernels avx2_row_kernels = {
    "avx2",
    avx2::split_planes,
    avx2::mark_line_pixels,
    avx2::block_verdicts,
    avx2::sharpen_pixels,
    avx2::paint_pixels,
};

}  // namespace line_sharpen
