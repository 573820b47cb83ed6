// SPDX-License-Identifier: GPL-2.0-or-later
// The update of one sample by one step of curvature-driven diffusion, and the
// conversions that turn its result into a stored sample.
//
// Every variant of the segment kernels (plain C++ and SIMD) must reproduce these
// functions bit for bit, so the order of the floating-point operations below
// is part of the behaviour: multiply by the coefficient first, divide second.
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// Added to the denominator so that a zero gradient divides 0 by a positive
// number instead of by zero; it vanishes against any non-zero gradient.
inline constexpr double denominator_epsilon = 0x1p-52;

// k = T + 0.5 truncated toward zero. This is not rounding to nearest for
// negative T: -1.2 gives 0, -1.5 gives -1. Beyond the int32 range the change
// saturates, which only a coefficient far outside the slider's range reaches;
// NaN (never produced from a slider value) gives no change.
inline int32_t change_from_quotient(double t) {
    const double shifted = t + 0.5;
    if (shifted != shifted) {
        return 0;
    }
    if (shifted >= 2147483648.0) {
        return INT32_MAX;
    }
    if (shifted <= -2147483649.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(shifted);
}

// The stored sample keeps the low 16 bits of the result (two's complement)
// and is then clamped to its plane's range. Within the nominal ranges the
// reduction never changes a value; it matters only for wild source samples.
inline int16_t reduce_to_sample(int32_t result) {
    return static_cast<int16_t>(result);
}

inline int16_t clamp_sample(int32_t value, int32_t minimum, int32_t maximum) {
    if (value < minimum) {
        return static_cast<int16_t>(minimum);
    }
    if (value > maximum) {
        return static_cast<int16_t>(maximum);
    }
    return static_cast<int16_t>(value);
}

inline int16_t store_luma(int32_t result) {
    return clamp_sample(reduce_to_sample(result), luma_minimum, luma_maximum);
}

inline int16_t store_chroma(int32_t result) {
    return clamp_sample(reduce_to_sample(result), chroma_minimum, chroma_maximum);
}

// Horizontal (east minus west) and vertical (south minus north) gradients.
//   mode 0: central differences
//   mode 1: corner columns only horizontally, Sobel vertically
//   mode 2: Sobel both ways
template <int Mode>
inline int32_t gradient_x(int32_t nw, int32_t ne, int32_t w, int32_t e, int32_t sw, int32_t se) {
    static_assert(Mode >= 0 && Mode <= 2);
    if constexpr (Mode == 0) {
        return e - w;
    } else if constexpr (Mode == 1) {
        return (ne + se) - (nw + sw);
    } else {
        return (ne + 2 * e + se) - (nw + 2 * w + sw);
    }
}

template <int Mode>
inline int32_t gradient_y(int32_t nw, int32_t n, int32_t ne, int32_t sw, int32_t s, int32_t se) {
    static_assert(Mode >= 0 && Mode <= 2);
    if constexpr (Mode == 0) {
        return s - n;
    } else {
        return (sw + 2 * s + se) - (nw + 2 * n + ne);
    }
}

// The change T before its conversion to an integer:
//   coefficient * (Iyy*Gx^2 - Dxy*Gx*Gy + Ixx*Gy^2) / (2*(Gx^2 + Gy^2) + eps)
// The products are formed in 64 bits so that no 16-bit input overflows them;
// within the nominal sample ranges every step up to Q is exact.
template <int Mode>
inline double curvature_quotient(int16_t nw, int16_t n, int16_t ne, int16_t w, int16_t m, int16_t e,
                                 int16_t sw, int16_t s, int16_t se, double coefficient) {
    const int32_t ixx = w + e - 2 * m;
    const int32_t iyy = n + s - 2 * m;
    const int32_t dxy = (nw + se) - (ne + sw);
    const int32_t gx = gradient_x<Mode>(nw, ne, w, e, sw, se);
    const int32_t gy = gradient_y<Mode>(nw, n, ne, sw, s, se);

    const int64_t gx2 = int64_t{gx} * gx;
    const int64_t gy2 = int64_t{gy} * gy;
    const int64_t gxgy = int64_t{gx} * gy;

    const double q = (static_cast<double>(iyy) * static_cast<double>(gx2) -
                      static_cast<double>(dxy) * static_cast<double>(gxgy)) +
                     static_cast<double>(ixx) * static_cast<double>(gy2);
    const double p = q * coefficient;
    const double r =
        (static_cast<double>(gy2) + static_cast<double>(gx2)) * 2.0 + denominator_epsilon;
    return p / r;
}

// The new sample M + k, before the reduction to 16 bits and the clamp. The sum
// is formed in 64 bits; its low 32 bits carry everything the reduction keeps.
template <int Mode>
inline int32_t curvature_step(int16_t nw, int16_t n, int16_t ne, int16_t w, int16_t m, int16_t e,
                              int16_t sw, int16_t s, int16_t se, double coefficient) {
    const double t = curvature_quotient<Mode>(nw, n, ne, w, m, e, sw, s, se, coefficient);
    const int64_t sum = int64_t{m} + change_from_quotient(t);
    return static_cast<int32_t>(sum);
}

}  // namespace curvature_smooth
