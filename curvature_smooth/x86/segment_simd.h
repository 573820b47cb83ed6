// SPDX-License-Identifier: GPL-2.0-or-later
// The segment kernels written once over a vector "ISA" class V, instantiated
// by segment_sse2.cpp, segment_avx2.cpp and segment_avx512.cpp, each compiled
// with its own instruction-set flags.
//
// Everything here lives in an unnamed namespace and is instantiated only with
// a V from an unnamed namespace: no function compiled for a wide instruction
// set may share a linker symbol with code the SSE2-only path runs.
//
// The arithmetic repeats curvature_step.h operation by operation:
//  - the stencils are sums of 16-bit samples, at most 4 * 65535 in magnitude,
//    exact in 32-bit lanes;
//  - the products Gx^2, Gy^2 and Gx*Gy stay below 2^37, so forming them as
//    double products of the converted stencils gives exactly the doubles that
//    the reference converts from its 64-bit integer products;
//  - every later double operation is the same IEEE operation in the same
//    order, never contracted (-ffp-contract=off, no FMA);
//  - trunc(T + 0.5) saturates: min() against INT32_MAX handles the top, the
//    conversion's own 0x80000000 answer is INT32_MIN at the bottom. NaN is
//    impossible while the coefficient is finite (the denominator is at least
//    2^-52 and finite), so other coefficients go to the reference;
//  - M + k wraps in 32 bits, whose low 16 bits are the reduced sample.
#pragma once

#include <cstdint>

#include "curvature_smooth/segment_kernels.h"
#include "host_interface/filter_plugin.h"

// SIMD spills assume a 16-byte aligned stack, which 32-bit Windows threads
// do not promise; the kernels are called through pointers from any worker.
#if defined(__i386__)
#define SEGMENT_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define SEGMENT_KERNEL_ENTRY
#endif

// The per-vector steps must melt into the loops: as calls they would pass
// every vector through memory.
#define SIMD_INLINE [[gnu::always_inline]] inline
#define SIMD_LAMBDA_INLINE __attribute__((always_inline))

namespace curvature_smooth {
namespace {

// Lower and upper clamp of each lane of a vector of up to 16 lanes.
struct SampleBounds {
    alignas(64) int16_t lower[16];
    alignas(64) int16_t upper[16];
};

constexpr SampleBounds make_bounds(int16_t lower, int16_t upper) {
    SampleBounds bounds{};
    for (int i = 0; i < 16; ++i) {
        bounds.lower[i] = lower;
        bounds.upper[i] = upper;
    }
    return bounds;
}

constexpr SampleBounds luma_bounds = make_bounds(luma_minimum, luma_maximum);
constexpr SampleBounds chroma_bounds = make_bounds(chroma_minimum, chroma_maximum);

template <class V>
struct Stencil {
    typename V::I32 ixx, iyy, dxy, gx, gy;
};

// Rows `above`, `here`, `below` hold the plane's samples; the neighbours of
// sample s are s - step and s + step.
template <class V, int Mode>
SIMD_INLINE Stencil<V> stencil_at(const int16_t* above, const int16_t* here, const int16_t* below,
                                  int32_t step, typename V::I32 m) {
    const auto nw = V::load(above - step), n = V::load(above), ne = V::load(above + step);
    const auto w = V::load(here - step), e = V::load(here + step);
    const auto sw = V::load(below - step), s = V::load(below), se = V::load(below + step);
    Stencil<V> st;
    st.ixx = V::sub(V::add(w, e), V::add(m, m));
    st.iyy = V::sub(V::add(n, s), V::add(m, m));
    st.dxy = V::sub(V::add(nw, se), V::add(ne, sw));
    if constexpr (Mode == 0) {
        st.gx = V::sub(e, w);
        st.gy = V::sub(s, n);
    } else {
        if constexpr (Mode == 1) {
            st.gx = V::sub(V::add(ne, se), V::add(nw, sw));
        } else {
            st.gx =
                V::sub(V::add(V::add(ne, V::add(e, e)), se), V::add(V::add(nw, V::add(w, w)), sw));
        }
        st.gy = V::sub(V::add(V::add(sw, V::add(s, s)), se), V::add(V::add(nw, V::add(n, n)), ne));
    }
    return st;
}

// T + 0.5, with the top already saturated, for half a vector of lanes.
template <class V>
SIMD_INLINE typename V::F64 shifted_quotient(typename V::F64 gx, typename V::F64 gy,
                                             typename V::F64 ixx, typename V::F64 iyy,
                                             typename V::F64 dxy, typename V::F64 coefficient) {
    const auto gx2 = V::mul(gx, gx);
    const auto gy2 = V::mul(gy, gy);
    const auto gxgy = V::mul(gx, gy);
    const auto q = V::add(V::sub(V::mul(iyy, gx2), V::mul(dxy, gxgy)), V::mul(ixx, gy2));
    const auto p = V::mul(q, coefficient);
    const auto r = V::add(V::mul(V::add(gy2, gx2), V::set(2.0)), V::set(0x1p-52));
    return V::min(V::add(V::div(p, r), V::set(0.5)), V::set(2147483647.0));
}

// M + k for one vector of samples, before the reduction and the clamp.
template <class V>
SIMD_INLINE typename V::I32 updated_samples(const Stencil<V>& st, typename V::I32 m,
                                            typename V::F64 coefficient) {
    // A zero gradient gives k = 0 in every lane (Q is then exactly 0); flat
    // areas are common enough in real frames to be worth the test.
    if (V::all_zero(V::bit_or(st.gx, st.gy))) {
        return m;
    }
    const auto lo = shifted_quotient<V>(V::low_f64(st.gx), V::low_f64(st.gy), V::low_f64(st.ixx),
                                        V::low_f64(st.iyy), V::low_f64(st.dxy), coefficient);
    const auto hi = shifted_quotient<V>(V::high_f64(st.gx), V::high_f64(st.gy), V::high_f64(st.ixx),
                                        V::high_f64(st.iyy), V::high_f64(st.dxy), coefficient);
    return V::add(m, V::truncate(lo, hi));
}

// Computes `count` >= V::lanes samples into `out`, one vector at a time. The
// last vector is moved back to end at `count`; its overlap with the one
// before recomputes identical values.
template <class V, int Mode>
SIMD_INLINE void plane_run(int16_t* out, const int16_t* above, const int16_t* here,
                           const int16_t* below, int32_t count, typename V::F64 coefficient,
                           const SampleBounds& bounds) {
    auto do_vector = [&](int32_t at) SIMD_LAMBDA_INLINE {
        const auto m = V::load(here + at);
        const Stencil<V> st = stencil_at<V, Mode>(above + at, here + at, below + at, 1, m);
        V::store_clamped(out + at, updated_samples<V>(st, m, coefficient), bounds.lower,
                         bounds.upper);
    };
    int32_t x = 0;
    for (; x + V::lanes <= count; x += V::lanes) {
        do_vector(x);
    }
    if (x < count) {
        do_vector(count - V::lanes);
    }
}

// Segments shorter than one vector, and coefficients that are not finite,
// go to the plain code.
template <class V, int Mode, bool Luma>
SEGMENT_KERNEL_ENTRY void segment(int16_t* out, const int16_t* above, const int16_t* here,
                                  const int16_t* below, int32_t count, double coefficient) {
    if (count < V::lanes || !__builtin_isfinite(coefficient)) {
        const SegmentKernels& plain = scalar_segment_kernels;
        (Luma ? plain.luma : plain.chroma)[Mode](out, above, here, below, count, coefficient);
        return;
    }
    plane_run<V, Mode>(out, above, here, below, count, V::set(coefficient),
                       Luma ? luma_bounds : chroma_bounds);
}

// The Y of V::gathered_pixels pixels at a time where V can, the rest one by
// one.
template <class V>
SEGMENT_KERNEL_ENTRY void gather_luma(const PixelYC* pixels, int32_t count, int16_t* out) {
    int32_t x = 0;
    if constexpr (requires { V::gather_luma_vector(pixels, out); }) {
        for (; x + V::gathered_pixels <= count; x += V::gathered_pixels) {
            V::gather_luma_vector(pixels + x, out + x);
        }
    }
    for (; x < count; ++x) {
        out[x] = pixels[x].y;
    }
}

// With V's masked stores where it has them, else one 16-bit store per pixel.
template <class V>
SEGMENT_KERNEL_ENTRY void scatter_luma(PixelYC* pixels, const int16_t* in, int32_t count) {
    if constexpr (requires { V::scatter_luma(pixels, in, count); }) {
        V::scatter_luma(pixels, in, count);
    } else {
        for (int32_t x = 0; x < count; ++x) {
            pixels[x].y = in[x];
        }
    }
}

// V::split_pixels pixels at a time where V can, the rest one by one.
template <class V>
SEGMENT_KERNEL_ENTRY void split_planes(const PixelYC* pixels, int32_t count,
                                       int16_t* const* planes) {
    int32_t x = 0;
    if constexpr (requires { V::split_vector(pixels, planes[0], planes[1], planes[2]); }) {
        for (; x + V::split_pixels <= count; x += V::split_pixels) {
            V::split_vector(pixels + x, planes[0] + x, planes[1] + x, planes[2] + x);
        }
    }
    for (; x < count; ++x) {
        planes[0][x] = pixels[x].y;
        planes[1][x] = pixels[x].cb;
        planes[2][x] = pixels[x].cr;
    }
}

template <class V>
SEGMENT_KERNEL_ENTRY void merge_planes(PixelYC* pixels, const int16_t* const* planes,
                                       int32_t count) {
    int32_t x = 0;
    if constexpr (requires { V::merge_vector(pixels, planes[0], planes[1], planes[2]); }) {
        for (; x + V::split_pixels <= count; x += V::split_pixels) {
            V::merge_vector(pixels + x, planes[0] + x, planes[1] + x, planes[2] + x);
        }
    }
    for (; x < count; ++x) {
        pixels[x] = PixelYC{planes[0][x], planes[1][x], planes[2][x]};
    }
}

template <class V>
constexpr SegmentKernels make_segment_kernels(const char* name) {
    return SegmentKernels{
        name,
        {segment<V, 0, true>, segment<V, 1, true>, segment<V, 2, true>},
        {segment<V, 0, false>, segment<V, 1, false>, segment<V, 2, false>},
        gather_luma<V>,
        scatter_luma<V>,
        split_planes<V>,
        merge_planes<V>,
    };
}

}  // namespace
}  // namespace curvature_smooth
