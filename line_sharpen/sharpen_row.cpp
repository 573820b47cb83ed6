#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "line_sharpen/mask_runs.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

int32_t reflect_index(int32_t k, int32_t n) {
    if (k < 0) {
        return -k;
    }
    if (k > n - 1) {
        return 2 * (n - 1) - k;
    }
    return k;
}

namespace {

constexpr int32_t max_luma = 4096;
constexpr int32_t gain_unit = 128;

PixelYC sharpened_pixel(PixelYC pixel, int32_t mean, const SharpenGains& gains) {
    const int32_t y = pixel.y;
    const int32_t deviation = mean - y;
    const int32_t gain = deviation >= 0 ? gains.dark_gain : gains.bright_gain;
    const int32_t adjustment = -((deviation * gain) / gain_unit);
    const int32_t new_y = y + gains.offset_levels + adjustment;
    if (new_y < 0) {
        pixel.y = 0;
    } else if (new_y > max_luma) {
        // An overflowing line pixel turns white rather than a saturated colour.
        pixel.y = max_luma;
        pixel.cb = 0;
        pixel.cr = 0;
    } else {
        pixel.y = static_cast<int16_t>(new_y);
    }
    return pixel;
}

}  // namespace

int32_t window_index(int32_t k, int32_t n) {
    return std::clamp(reflect_index(k, n), 0, n - 1);
}

namespace {

void sharpen_marked(const PixelYC* source, PixelYC* target, const uint8_t* flags,
                    const int32_t* window_columns, int32_t begin, int32_t end,
                    const SharpenGains& gains) {
    for_each_marked(flags, begin, end, [&](int32_t i) {
        const int32_t* sums = window_columns + i;
        const int32_t sum = sums[0] + sums[1] + sums[2] + sums[3] + sums[4];
        target[i] = sharpened_pixel(source[i], sum / (window_size * window_size), gains);
    });
}

inline __m128i load_sums(const int32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The window sums of four pixels from their column sums.
inline __m128i window_sums(const int32_t* window_columns) {
    __m128i sum = load_sums(window_columns);
    for (int32_t j = 1; j < window_size; ++j) {
        sum = _mm_add_epi32(sum, load_sums(window_columns + j));
    }
    return sum;
}

// y + offset × 16 - ((mean - y) × gain) / 128 of four pixels, the divisions
// truncating toward zero. Both are done in single precision, exactly: a
// window sum is below 2^20 in magnitude, so it converts exactly and its
// correctly rounded quotient by 25 lies within 2^-9 of the true one, which
// unless it is an integer is at least 1/25 from the next one, so truncation
// gives the integer quotient; the product of a deviation (below 2^16) and a
// gain (at most 256) stays below 2^24 and is exact, and so is its division
// by 128.
inline __m128i new_luma(__m128i sum, __m128i y, const SharpenGains& gains) {
    const __m128 area = _mm_set1_ps(static_cast<float>(window_size * window_size));
    const __m128i mean = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), area));
    const __m128i deviation = _mm_sub_epi32(mean, y);
    const __m128i above_mean = _mm_cmpgt_epi32(_mm_setzero_si128(), deviation);
    const __m128i gain =
        _mm_or_si128(_mm_and_si128(above_mean, _mm_set1_epi32(gains.bright_gain)),
                     _mm_andnot_si128(above_mean, _mm_set1_epi32(gains.dark_gain)));
    const __m128 product = _mm_mul_ps(_mm_cvtepi32_ps(deviation), _mm_cvtepi32_ps(gain));
    const __m128i quotient = _mm_cvttps_epi32(_mm_mul_ps(product, _mm_set1_ps(1.0f / gain_unit)));
    return _mm_sub_epi32(_mm_add_epi32(y, _mm_set1_epi32(gains.offset_levels)), quotient);
}

// Eight pixels from `i` on, at least one of them marked: the new luminance
// of the marked ones is computed for all eight lanes and stored where the
// flag is set; chroma is cleared where it overflows.
void sharpen_eight(const int16_t* luma, PixelYC* target, const uint8_t* flags,
                   const int32_t* window_columns, const SharpenGains& gains) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    // Sign extension of the 16-bit lanes: each moved to the top half of a
    // 32-bit lane and shifted down arithmetically.
    const __m128i low_y = _mm_srai_epi32(_mm_unpacklo_epi16(y, y), 16);
    const __m128i high_y = _mm_srai_epi32(_mm_unpackhi_epi16(y, y), 16);
    // Saturation to 16 bits keeps every test below, which all lie inside
    // the 16-bit range, exact.
    const __m128i packed =
        _mm_packs_epi32(new_luma(window_sums(window_columns), low_y, gains),
                        new_luma(window_sums(window_columns + 4), high_y, gains));
    const __m128i limited =
        _mm_min_epi16(_mm_max_epi16(packed, _mm_setzero_si128()), _mm_set1_epi16(max_luma));
    const __m128i flag_bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags));
    const __m128i marked =
        _mm_cmpgt_epi16(_mm_unpacklo_epi8(flag_bytes, _mm_setzero_si128()), _mm_setzero_si128());
    const __m128i result =
        _mm_or_si128(_mm_and_si128(marked, limited), _mm_andnot_si128(marked, y));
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

}  // namespace

// The row is copied whole first; then only the marked pixels pay for a window,
// eight at a time.
void sharpen_pixels(const PixelYC* source, const int16_t* luma, PixelYC* target,
                    const uint8_t* flags, const int32_t* window_columns, int32_t count,
                    const SharpenGains& gains) {
    std::memcpy(target, source, static_cast<std::size_t>(count) * sizeof(PixelYC));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, flags + i, sizeof eight);
        if (eight != 0) {
            sharpen_eight(luma + i, target + i, flags + i, window_columns + i, gains);
        }
    }
    sharpen_marked(source, target, flags, window_columns, i, count, gains);
}

}  // namespace line_sharpen
