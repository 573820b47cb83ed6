// SPDX-License-Identifier: GPL-2.0-or-later
// The segment kernels written once over a vector class V, instantiated by
// segment_sse2.cpp, segment_avx2.cpp and segment_avx512.cpp, each compiled
// with its own instruction-set flags. V is the kernel layer's vocabulary of
// its instruction set (yc48_kernels/x86/vectors_*.h) with one step of its
// own: store_clamped, the low 16 bits of V::lanes32 32-bit lanes clamped lane
// by lane and stored.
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
#include "yc48_kernels/simd.h"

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
    typename V::Int ixx, iyy, dxy, gx, gy;
};

// Rows `above`, `here`, `below` hold the plane's samples; the neighbours of
// sample s are s - step and s + step.
template <class V, int Mode>
SIMD_INLINE Stencil<V> stencil_at(const int16_t* above, const int16_t* here, const int16_t* below,
                                  int32_t step, typename V::Int m) {
    const auto nw = V::widen16(above - step), n = V::widen16(above), ne = V::widen16(above + step);
    const auto w = V::widen16(here - step), e = V::widen16(here + step);
    const auto sw = V::widen16(below - step), s = V::widen16(below), se = V::widen16(below + step);
    Stencil<V> st;
    st.ixx = V::sub32(V::add32(w, e), V::add32(m, m));
    st.iyy = V::sub32(V::add32(n, s), V::add32(m, m));
    st.dxy = V::sub32(V::add32(nw, se), V::add32(ne, sw));
    if constexpr (Mode == 0) {
        st.gx = V::sub32(e, w);
        st.gy = V::sub32(s, n);
    } else {
        if constexpr (Mode == 1) {
            st.gx = V::sub32(V::add32(ne, se), V::add32(nw, sw));
        } else {
            st.gx = V::sub32(V::add32(V::add32(ne, V::add32(e, e)), se),
                             V::add32(V::add32(nw, V::add32(w, w)), sw));
        }
        st.gy = V::sub32(V::add32(V::add32(sw, V::add32(s, s)), se),
                         V::add32(V::add32(nw, V::add32(n, n)), ne));
    }
    return st;
}

// T + 0.5, with the top already saturated, for half a vector of lanes.
template <class V>
SIMD_INLINE typename V::F64 shifted_quotient(typename V::F64 gx, typename V::F64 gy,
                                             typename V::F64 ixx, typename V::F64 iyy,
                                             typename V::F64 dxy, typename V::F64 coefficient) {
    const auto gx2 = V::mul_f64(gx, gx);
    const auto gy2 = V::mul_f64(gy, gy);
    const auto gxgy = V::mul_f64(gx, gy);
    const auto q =
        V::add_f64(V::sub_f64(V::mul_f64(iyy, gx2), V::mul_f64(dxy, gxgy)), V::mul_f64(ixx, gy2));
    const auto p = V::mul_f64(q, coefficient);
    const auto r =
        V::add_f64(V::mul_f64(V::add_f64(gy2, gx2), V::set_f64(2.0)), V::set_f64(0x1p-52));
    return V::min_f64(V::add_f64(V::div_f64(p, r), V::set_f64(0.5)), V::set_f64(2147483647.0));
}

// M + k for one vector of samples, before the reduction and the clamp.
template <class V>
SIMD_INLINE typename V::Int updated_samples(const Stencil<V>& st, typename V::Int m,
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
    return V::add32(m, V::truncate_f64(lo, hi));
}

// Computes `count` >= V::lanes32 samples into `out`, one vector at a time. The
// last vector is moved back to end at `count`; its overlap with the one
// before recomputes identical values.
template <class V, int Mode>
SIMD_INLINE void plane_run(int16_t* out, const int16_t* above, const int16_t* here,
                           const int16_t* below, int32_t count, typename V::F64 coefficient,
                           const SampleBounds& bounds) {
    auto do_vector = [&](int32_t at) SIMD_LAMBDA_INLINE {
        const auto m = V::widen16(here + at);
        const Stencil<V> st = stencil_at<V, Mode>(above + at, here + at, below + at, 1, m);
        V::store_clamped(out + at, updated_samples<V>(st, m, coefficient), bounds.lower,
                         bounds.upper);
    };
    int32_t x = 0;
    for (; x + V::lanes32 <= count; x += V::lanes32) {
        do_vector(x);
    }
    if (x < count) {
        do_vector(count - V::lanes32);
    }
}

// Segments shorter than one vector, and coefficients that are not finite,
// go to the plain code.
template <class V, int Mode, bool Luma>
SIMD_KERNEL_ENTRY void segment(int16_t* out, const int16_t* above, const int16_t* here,
                               const int16_t* below, int32_t count, double coefficient) {
    if (count < V::lanes32 || !__builtin_isfinite(coefficient)) {
        const SegmentKernels& plain = scalar_segment_kernels;
        (Luma ? plain.luma : plain.chroma)[Mode](out, above, here, below, count, coefficient);
        return;
    }
    plane_run<V, Mode>(out, above, here, below, count, V::set_f64(coefficient),
                       Luma ? luma_bounds : chroma_bounds);
}

template <class V>
constexpr SegmentKernels make_segment_kernels(const char* name) {
    return SegmentKernels{
        .name = name,
        .planes = nullptr,
        .luma = {segment<V, 0, true>, segment<V, 1, true>, segment<V, 2, true>},
        .chroma = {segment<V, 0, false>, segment<V, 1, false>, segment<V, 2, false>},
    };
}

}  // namespace
}  // namespace curvature_smooth
