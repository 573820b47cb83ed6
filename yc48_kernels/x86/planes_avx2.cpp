// SPDX-License-Identifier: GPL-2.0-or-later
// AVX2 plane kernels: sixteen pixels per split, eight per gather.
#if defined(__x86_64__) || defined(__i386__)

#include "yc48_kernels/x86/planes_simd.h"
#include "yc48_kernels/x86/simd_tables.h"
#include "yc48_kernels/x86/vectors_avx2.h"

namespace yc48_kernels {
namespace {

struct PlanesAvx2 : Avx2 {
    // Sixteen pixels, 48 interleaved samples: the lower 128-bit lanes take
    // the first eight pixels, the upper ones the next eight, so that the
    // in-lane interleaving rounds sort both groups at once and each
    // component comes out as sixteen consecutive samples.
    SIMD_INLINE static Int two_groups(const __m128i* samples, int v) {
        return join128(Sse2::load(samples + v), Sse2::load(samples + 3 + v));
    }
    SIMD_INLINE static void load_pixels(const PixelYC* pixels, Int& a, Int& b, Int& c) {
        const auto* samples = reinterpret_cast<const __m128i*>(pixels);
        a = two_groups(samples, 0);
        b = two_groups(samples, 1);
        c = two_groups(samples, 2);
    }

    // Y of eight pixels (48 bytes: 16-byte blocks A, B, C). Loads of [A|B]
    // and [B|C] give each 128-bit half the two blocks its four Y lie in:
    // Y0..Y2 in A and Y3 in B for the low half, Y4, Y5 in B and Y6, Y7 in C
    // for the high one. Each Y lands in the high half of its 32-bit lane;
    // the arithmetic shift then sign-extends it.
    static constexpr int32_t gathered_pixels = 8;
    SIMD_INLINE static void gather_luma_vector(const PixelYC* pixels, int16_t* out) {
        const char* bytes = reinterpret_cast<const char*>(pixels);
        const __m256i ab = load(bytes);
        const __m256i bc = load(bytes + 16);
        const __m256i from_ab = _mm256_setr_epi8(
            -1, -1, 0, 1, -1, -1, 6, 7, -1, -1, 12, 13, -1, -1, -1, -1,     // A: Y0 Y1 Y2
            -1, -1, 8, 9, -1, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);  // B: Y4 Y5
        const __m256i from_bc = _mm256_setr_epi8(
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3,   // B: Y3
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, -1, -1, 10, 11);  // C: Y6 Y7
        const __m256i y = _mm256_srai_epi32(
            _mm256_or_si256(_mm256_shuffle_epi8(ab, from_ab), _mm256_shuffle_epi8(bc, from_bc)),
            16);
        Sse2::store(out, pack32(y));
    }
};

static_assert(sizeof(PixelYC) * Avx2::lanes16 == 3 * sizeof(Avx2::Int));

}  // namespace

constinit const PlaneKernels avx2_plane_kernels = make_plane_kernels<PlanesAvx2>("avx2");

}  // namespace yc48_kernels

#endif
