// SPDX-License-Identifier: GPL-2.0-or-later
// SSE2 plane kernels: eight pixels per step.
#if defined(__x86_64__) || defined(__i386__)

#include "yc48_kernels/x86/planes_simd.h"
#include "yc48_kernels/x86/simd_tables.h"
#include "yc48_kernels/x86/vectors_sse2.h"

namespace yc48_kernels {
namespace {

struct PlanesSse2 : Sse2 {
    SIMD_INLINE static void load_pixels(const PixelYC* pixels, Int& a, Int& b, Int& c) {
        const auto* samples = reinterpret_cast<const __m128i*>(pixels);
        a = load(samples);
        b = load(samples + 1);
        c = load(samples + 2);
    }

    // Y of eight pixels. Seen as 32-bit words, the Y of pixels 0 and 2 of
    // four are the low halves of words 0 and 3, those of pixels 1 and 3 the
    // high halves of the words at byte offsets 4 and 16; each read stays
    // within the four pixels.
    static constexpr int32_t gathered_pixels = 8;
    SIMD_INLINE static Int luma_of_four(const PixelYC* pixels) {
        const char* bytes = reinterpret_cast<const char*>(pixels);
        const __m128i even = _mm_slli_epi32(load(bytes), 16);
        const __m128i odd = load(bytes + 4);
        const __m128 picked =
            _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(3, 0, 3, 0));
        return _mm_srai_epi32(_mm_shuffle_epi32(_mm_castps_si128(picked), _MM_SHUFFLE(3, 1, 2, 0)),
                              16);
    }
    SIMD_INLINE static void gather_luma_vector(const PixelYC* pixels, int16_t* out) {
        store(out, pack32(luma_of_four(pixels), luma_of_four(pixels + 4)));
    }
};

static_assert(sizeof(PixelYC) * Sse2::lanes16 == 3 * sizeof(Sse2::Int));

}  // namespace

constinit const PlaneKernels sse2_plane_kernels = make_plane_kernels<PlanesSse2>("sse2");

}  // namespace yc48_kernels

#endif
