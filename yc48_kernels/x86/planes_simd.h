// SPDX-License-Identifier: GPL-2.0-or-later
// The plane kernels written once over a vector class V (the vocabulary of
// vectors_*.h with the plane steps its instruction set does best),
// instantiated by planes_sse2.cpp, planes_avx2.cpp and planes_avx512.cpp.
// What a V cannot do a vector at a time, and every tail shorter than a
// vector, goes to the plain kernels, compiled for the base instruction set.
//
// V may provide:
//  - load_pixels: V::lanes16 pixels as three vectors, which three
//    interleaving rounds (unpack_low16 / high_half) sort into Y, Cb and Cr;
//  - split_vector / merge_vector: V::split_pixels pixels at once;
//  - gather_luma_vector: the Y of V::gathered_pixels pixels;
//  - scatter_luma: the whole scatter of a run.
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"
#include "yc48_kernels/plane_kernels.h"
#include "yc48_kernels/simd.h"

namespace yc48_kernels {
namespace {

template <class V>
SIMD_KERNEL_ENTRY void split_planes(const PixelYC* pixels, int32_t count, int16_t* y, int16_t* cb,
                                    int16_t* cr) {
    int32_t i = 0;
    if constexpr (requires { V::split_vector(pixels, y, cb, cr); }) {
        for (; i + V::split_pixels <= count; i += V::split_pixels) {
            V::split_vector(pixels + i, y + i, cb + i, cr + i);
        }
    } else {
        // Each round moves every sample one step along the cycle that ends
        // with the components sorted: the compiler finds no fast form of
        // this stride-3 split on its own.
        auto round = [](auto& a, auto& b, auto& c) SIMD_LAMBDA_INLINE {
            const auto next_a = V::unpack_low16(a, V::high_half(b));
            const auto next_b = V::unpack_low16(V::high_half(a), c);
            const auto next_c = V::unpack_low16(b, V::high_half(c));
            a = next_a;
            b = next_b;
            c = next_c;
        };
        for (; i + V::lanes16 <= count; i += V::lanes16) {
            typename V::Int a, b, c;
            V::load_pixels(pixels + i, a, b, c);
            round(a, b, c);
            round(a, b, c);
            round(a, b, c);
            V::store(y + i, a);
            V::store(cb + i, b);
            V::store(cr + i, c);
        }
    }
    scalar_plane_kernels.split_planes(pixels + i, count - i, y + i, cb + i, cr + i);
}

template <class V>
SIMD_KERNEL_ENTRY void merge_planes(PixelYC* pixels, const int16_t* y, const int16_t* cb,
                                    const int16_t* cr, int32_t count) {
    int32_t i = 0;
    if constexpr (requires { V::merge_vector(pixels, y, cb, cr); }) {
        for (; i + V::split_pixels <= count; i += V::split_pixels) {
            V::merge_vector(pixels + i, y + i, cb + i, cr + i);
        }
    }
    scalar_plane_kernels.merge_planes(pixels + i, y + i, cb + i, cr + i, count - i);
}

template <class V>
SIMD_KERNEL_ENTRY void gather_luma(const PixelYC* pixels, int32_t count, int16_t* y) {
    int32_t i = 0;
    for (; i + V::gathered_pixels <= count; i += V::gathered_pixels) {
        V::gather_luma_vector(pixels + i, y + i);
    }
    scalar_plane_kernels.gather_luma(pixels + i, count - i, y + i);
}

template <class V>
SIMD_KERNEL_ENTRY void scatter_luma(PixelYC* pixels, const int16_t* y, int32_t count) {
    if constexpr (requires { V::scatter_luma(pixels, y, count); }) {
        V::scatter_luma(pixels, y, count);
    } else {
        scalar_plane_kernels.scatter_luma(pixels, y, count);
    }
}

template <class V>
constexpr PlaneKernels make_plane_kernels(const char* name) {
    return PlaneKernels{
        .name = name,
        .split_planes = split_planes<V>,
        .merge_planes = merge_planes<V>,
        .gather_luma = gather_luma<V>,
        .scatter_luma = scatter_luma<V>,
    };
}

}  // namespace
}  // namespace yc48_kernels
