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

// Lower and upper clamp of every sample of three consecutive vectors of up to
// 16 lanes. Interleaved pixels repeat Y, Cb, Cr, so vector j of a run of three
// starts at plane (j * lanes) % 3 and indexes these tables at j * lanes.
struct SampleBounds {
    alignas(64) int16_t lower[48];
    alignas(64) int16_t upper[48];
};

constexpr SampleBounds make_bounds(bool interleaved) {
    SampleBounds bounds{};
    for (int i = 0; i < 48; ++i) {
        const bool luma = !interleaved || i % 3 == 0;
        bounds.lower[i] = static_cast<int16_t>(luma ? 0 : -2048);
        bounds.upper[i] = static_cast<int16_t>(luma ? 4096 : 2048);
    }
    return bounds;
}

constexpr SampleBounds luma_bounds = make_bounds(false);
constexpr SampleBounds interleaved_bounds = make_bounds(true);

template <class V>
struct Stencil {
    typename V::I32 ixx, iyy, dxy, gx, gy;
};

// Rows `above`, `here`, `below` hold the plane's samples; the neighbours of
// sample s are s - step and s + step.
template <class V, int Mode, class Sample>
SIMD_INLINE Stencil<V> stencil_at(const Sample* above, const Sample* here, const Sample* below, int32_t step,
                      typename V::I32 m) {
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
            st.gx = V::sub(V::add(V::add(ne, V::add(e, e)), se), V::add(V::add(nw, V::add(w, w)), sw));
        }
        st.gy = V::sub(V::add(V::add(sw, V::add(s, s)), se), V::add(V::add(nw, V::add(n, n)), ne));
    }
    return st;
}

// T + 0.5, with the top already saturated, for half a vector of lanes.
template <class V>
SIMD_INLINE typename V::F64 shifted_quotient(typename V::F64 gx, typename V::F64 gy, typename V::F64 ixx,
                                 typename V::F64 iyy, typename V::F64 dxy,
                                 typename V::F64 coefficient) {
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
SIMD_INLINE typename V::I32 updated_samples(const Stencil<V>& st, typename V::I32 m, typename V::F64 coefficient) {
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

// Computes `count` samples (count >= Group * lanes) into `out`, in groups of
// Group vectors so that the interleaved clamp pattern starts over with every
// group. The last group is moved back to end at `count`; its overlap with
// the group before recomputes identical values.
template <class V, int Mode, int Group, class Sample>
void plane_run(int16_t* out, const Sample* above, const Sample* here, const Sample* below,
               int32_t step, int32_t count, typename V::F64 coefficient, const SampleBounds& bounds) {
    constexpr int32_t group_size = Group * V::lanes;
    auto do_group = [&](int32_t s) SIMD_LAMBDA_INLINE {
        for (int j = 0; j < Group; ++j) {
            const int32_t at = s + j * V::lanes;
            const auto m = V::load(here + at);
            const Stencil<V> st = stencil_at<V, Mode>(above + at, here + at, below + at, step, m);
            V::store_clamped(out + at, updated_samples<V>(st, m, coefficient),
                             bounds.lower + j * V::lanes, bounds.upper + j * V::lanes);
        }
    };
    int32_t s = 0;
    for (; s + group_size <= count; s += group_size) {
        do_group(s);
    }
    if (s < count) {
        do_group(count - group_size);
    }
}

// Y, Cb and Cr of every pixel in the segment, straight on the interleaved
// rows: in a row of 16-bit samples the west and east neighbours are three
// samples away. Stores cover exactly the segment's pixels.
template <class V, int Mode>
SEGMENT_KERNEL_ENTRY void full_segment(PixelYC* dst, const PixelYC* src, int32_t row_start,
                                       int32_t x_begin, int32_t x_end, int32_t buffer_width,
                                       double coefficient) {
    const int32_t pixels = x_end - x_begin;
    if (pixels < V::lanes || !__builtin_isfinite(coefficient)) {
        scalar_segment_kernels.full[Mode](dst, src, row_start, x_begin, x_end, buffer_width,
                                          coefficient);
        return;
    }
    const int32_t i = row_start + x_begin;
    const auto* here = reinterpret_cast<const int16_t*>(src + i);
    const auto* above = reinterpret_cast<const int16_t*>(src + i - buffer_width);
    const auto* below = reinterpret_cast<const int16_t*>(src + i + buffer_width);
    plane_run<V, Mode, 3>(reinterpret_cast<int16_t*>(dst + i), above, here, below, 3, 3 * pixels,
                          V::set(coefficient), interleaved_bounds);
}

// Copies the Y of `count` >= V::lanes pixels into `out` with whole vectors,
// the last one moved back to end at `count`.
template <class V>
void gather_luma_run(int32_t* out, const PixelYC* pixels, int32_t count) {
    int32_t x = 0;
    for (; x + V::lanes <= count; x += V::lanes) {
        V::gather_luma_vector(out + x, pixels + x);
    }
    if (x < count) {
        V::gather_luma_vector(out + count - V::lanes, pixels + count - V::lanes);
    }
}

// Writes the Y of `count` pixels from `in`, leaving Cb and Cr alone: with
// V's masked stores where it has them, else one 16-bit store per pixel.
template <class V>
void scatter_luma(PixelYC* dst, const int16_t* in, int32_t count) {
    if constexpr (requires { V::scatter_luma(dst, in, count); }) {
        V::scatter_luma(dst, in, count);
    } else {
        for (int32_t x = 0; x < count; ++x) {
            dst[x].y = in[x];
        }
    }
}

// Y only. The Y samples of the three source rows are gathered, chunk by
// chunk, into contiguous 32-bit scratch rows (with one column on each side);
// the results go through a 16-bit scratch row and are written back one Y at a
// time, so Cb and Cr of the destination are never touched.
template <class V, int Mode>
SEGMENT_KERNEL_ENTRY void luma_segment(PixelYC* dst, const PixelYC* src, int32_t row_start,
                                       int32_t x_begin, int32_t x_end, int32_t buffer_width,
                                       double coefficient) {
    if (x_end - x_begin < V::lanes || !__builtin_isfinite(coefficient)) {
        scalar_segment_kernels.luma[Mode](dst, src, row_start, x_begin, x_end, buffer_width,
                                          coefficient);
        return;
    }
    constexpr int32_t chunk = 256;
    alignas(64) int32_t rows[3][chunk + 2];
    alignas(64) int16_t result[chunk];
    const auto coefficient_v = V::set(coefficient);

    for (int32_t x = x_begin; x < x_end;) {
        int32_t pixels = x_end - x < chunk ? x_end - x : chunk;
        if (pixels < V::lanes) {
            // Too short for one vector: redo the tail of the previous chunk.
            x = x_end - V::lanes;
            pixels = V::lanes;
        }
        const int32_t i = row_start + x;
        gather_luma_run<V>(rows[0], src + i - buffer_width - 1, pixels + 2);
        gather_luma_run<V>(rows[1], src + i - 1, pixels + 2);
        gather_luma_run<V>(rows[2], src + i + buffer_width - 1, pixels + 2);
        plane_run<V, Mode, 1>(result, rows[0] + 1, rows[1] + 1, rows[2] + 1, 1, pixels, coefficient_v,
                              luma_bounds);
        scatter_luma<V>(dst + i, result, pixels);
        x += pixels;
    }
}

template <class V>
constexpr SegmentKernels make_segment_kernels(const char* name) {
    return SegmentKernels{
        name,
        {luma_segment<V, 0>, luma_segment<V, 1>, luma_segment<V, 2>},
        {full_segment<V, 0>, full_segment<V, 1>, full_segment<V, 2>},
    };
}

}  // namespace
}  // namespace curvature_smooth
