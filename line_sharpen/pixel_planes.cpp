#include "line_sharpen/pixel_planes.h"

#include <emmintrin.h>

namespace line_sharpen {

namespace {

// Eight pixels, 24 interleaved samples in three vectors, split into one
// vector per component. The compiler does not find a fast form for this
// stride-3 split with SSE2 alone; three rounds of interleaving do it: each
// round moves every sample one step along the cycle that ends with the
// components sorted. SSE2 is what every target has, the 32-bit one included.
struct EightPixels {
    __m128i y, cb, cr;
};

inline __m128i high_half(__m128i v) {
    return _mm_unpackhi_epi64(v, v);
}

inline void interleave_round(__m128i& a, __m128i& b, __m128i& c) {
    const __m128i next_a = _mm_unpacklo_epi16(a, high_half(b));
    const __m128i next_b = _mm_unpacklo_epi16(high_half(a), c);
    const __m128i next_c = _mm_unpacklo_epi16(b, high_half(c));
    a = next_a;
    b = next_b;
    c = next_c;
}

inline EightPixels split_eight(const PixelYC* pixels) {
    const auto* samples = reinterpret_cast<const __m128i*>(pixels);
    __m128i a = _mm_loadu_si128(samples);
    __m128i b = _mm_loadu_si128(samples + 1);
    __m128i c = _mm_loadu_si128(samples + 2);
    interleave_round(a, b, c);
    interleave_round(a, b, c);
    interleave_round(a, b, c);
    return {a, b, c};
}

inline void store(int16_t* plane, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(plane), v);
}

constexpr int32_t vector_pixels = 8;
static_assert(sizeof(PixelYC) * vector_pixels == 3 * sizeof(__m128i));

}  // namespace

void copy_planes(const PixelYC* pixels, int32_t count, int16_t* y, int16_t* cb, int16_t* cr) {
    int32_t i = 0;
    for (; i + vector_pixels <= count; i += vector_pixels) {
        const EightPixels eight = split_eight(pixels + i);
        store(y + i, eight.y);
        store(cb + i, eight.cb);
        store(cr + i, eight.cr);
    }
    for (; i < count; ++i) {
        y[i] = pixels[i].y;
        cb[i] = pixels[i].cb;
        cr[i] = pixels[i].cr;
    }
}

}  // namespace line_sharpen
