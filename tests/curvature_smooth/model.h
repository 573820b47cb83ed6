// SPDX-License-Identifier: GPL-2.0-or-later
// The whole-frame model of the curvature smoother: pictures for its tests
// and a straightforward per-pixel model of the passes, on one thread, to
// compare the banded, fused and SIMD code against.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "curvature_smooth/curvature_step.h"
#include "host_interface/filter_plugin.h"
#include "tests/support/pixel_frame.h"

namespace curvature_smooth_test {

// Written into the columns beyond `width` so that any stray access shows.
inline constexpr PixelYC guard_pixel = {-7777, 7777, -7777};

// One buffer of the given stride, every pixel a guard until written.
struct Picture : test_support::PixelFrame {
    Picture(int32_t w, int32_t h, int32_t stride) : PixelFrame(w, h, stride, guard_pixel) {}
};

// Deterministic noise over the nominal ranges, guards outside the frame.
inline Picture make_noise_frame(int32_t width, int32_t height, int32_t buffer_width,
                                uint32_t seed) {
    Picture frame(width, height, buffer_width);
    uint32_t state = seed * 2654435761u + 1u;
    auto next = [&state](int32_t span) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(span));
    };
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            frame.at(r, c) = {static_cast<int16_t>(next(4097)),
                              static_cast<int16_t>(next(4097) - 2048),
                              static_cast<int16_t>(next(4097) - 2048)};
        }
    }
    return frame;
}

inline int32_t model_step(int mode, const int16_t (&nb)[9], double coefficient) {
    switch (mode) {
        case 0:
            return curvature_smooth::curvature_step<0>(nb[0], nb[1], nb[2], nb[3], nb[4], nb[5],
                                                       nb[6], nb[7], nb[8], coefficient);
        case 1:
            return curvature_smooth::curvature_step<1>(nb[0], nb[1], nb[2], nb[3], nb[4], nb[5],
                                                       nb[6], nb[7], nb[8], coefficient);
        default:
            return curvature_smooth::curvature_step<2>(nb[0], nb[1], nb[2], nb[3], nb[4], nb[5],
                                                       nb[6], nb[7], nb[8], coefficient);
    }
}

// One pass, pixel by pixel on one thread: every interior sample of the
// handled planes from the source's 3x3 neighbourhood, everything else kept.
inline Picture model_pass(const Picture& src, int mode, bool luma_only, double coefficient) {
    Picture dst = src;
    for (int32_t r = 1; r + 1 < src.height; ++r) {
        for (int32_t c = 1; c + 1 < src.width; ++c) {
            auto plane_step = [&](int16_t PixelYC::*plane) {
                int16_t nb[9];
                int k = 0;
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        nb[k++] = src.at(r + dr, c + dc).*plane;
                    }
                }
                return model_step(mode, nb, coefficient);
            };
            dst.at(r, c).y = curvature_smooth::store_luma(plane_step(&PixelYC::y));
            if (!luma_only) {
                dst.at(r, c).cb = curvature_smooth::store_chroma(plane_step(&PixelYC::cb));
                dst.at(r, c).cr = curvature_smooth::store_chroma(plane_step(&PixelYC::cr));
            }
        }
    }
    return dst;
}

inline Picture model_smooth(Picture frame, int passes, int mode, bool luma_only,
                            double coefficient) {
    for (int pass = 0; pass < passes; ++pass) {
        frame = model_pass(frame, mode, luma_only, coefficient);
    }
    return frame;
}
}  // namespace curvature_smooth_test
