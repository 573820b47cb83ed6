// SPDX-License-Identifier: GPL-2.0-or-later
// Every SIMD variant of the RGBA kernels against the plain loops
// (tests/support/kernel_check.h): runs of every length around the vector
// widths, inputs allocated exactly, outputs with random guards on both
// sides, the way back on levels with the extremes of 16 bits, in place and
// not; and every one of the 2^24 colours there and back.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "frame_driver/simd_level.h"
#include "tests/support/kernel_check.h"
#include "tests/support/pixel_frame.h"
#include "tests/support/simd_harness.h"
#include "yc48_kernels/rgba_kernels.h"

namespace {

using test_support::first_difference;
using test_support::Guarded;
using test_support::random_pixels;
using yc48_kernels::RgbaKernels;

constexpr int32_t guard = test_support::guard_elements;

// The selector's ladder is checked with the plane kernels' (kernel_check_test.cpp).
const RgbaKernels& rgba_kernels_under_cap(const char* cap) {
    return yc48_kernels::rgba_kernels_for(frame_driver::simd_level_under_cap(cap));
}

using RgbaKernelCheck = test_support::KernelCheck<RgbaKernels, rgba_kernels_under_cap,
                                                  yc48_kernels::scalar_rgba_kernels>;

std::vector<uint8_t> random_bytes(std::mt19937& random, int32_t count) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count));
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

TEST_P(RgbaKernelCheck, Rgba8ToYc) {
    for (int32_t n : test_support::simd_lengths()) {
        const std::vector<uint8_t> rgba = random_bytes(random_, 4 * n);
        Guarded<PixelYC> want(n, random_pixels(random_, n + 2 * guard));
        Guarded<PixelYC> got = want;
        plain_.rgba8_to_yc(rgba.data(), want.data(), n);
        variant_->rgba8_to_yc(rgba.data(), got.data(), n);
        ASSERT_EQ(want.all, got.all) << n << " pixels: " << first_difference(want.all, got.all);
    }
}

// Alpha comes from a frame of its own, or from the output itself.
TEST_P(RgbaKernelCheck, YcToRgba8) {
    for (const bool in_place : {false, true}) {
        for (int32_t n : test_support::simd_lengths()) {
            const std::vector<PixelYC> levels = random_pixels(random_, n);
            const std::vector<uint8_t> alpha = random_bytes(random_, 4 * n);
            Guarded<uint8_t> want(4 * n, random_bytes(random_, 4 * n + 2 * guard));
            if (in_place) {
                std::memcpy(want.data(), alpha.data(), alpha.size());
            }
            Guarded<uint8_t> got = want;
            plain_.yc_to_rgba8(levels.data(), in_place ? want.data() : alpha.data(), want.data(),
                               n);
            variant_->yc_to_rgba8(levels.data(), in_place ? got.data() : alpha.data(), got.data(),
                                  n);
            ASSERT_EQ(want.all, got.all) << n << " pixels" << (in_place ? ", in place" : "") << ": "
                                         << first_difference(want.all, got.all);
        }
    }
}

// All colours, a red value at a time, into YC48 and back.
TEST_P(RgbaKernelCheck, EveryColourThereAndBack) {
    constexpr int32_t n = 1 << 16;
    std::vector<uint8_t> rgba(4 * n);
    std::vector<PixelYC> want_levels(n), got_levels(n);
    std::vector<uint8_t> want_rgba(4 * n), got_rgba(4 * n);
    for (int32_t red = 0; red < 256; ++red) {
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t pixel[4] = {static_cast<uint8_t>(red), static_cast<uint8_t>(i >> 8),
                                      static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)};
            std::memcpy(&rgba[4 * i], pixel, 4);
        }
        plain_.rgba8_to_yc(rgba.data(), want_levels.data(), n);
        variant_->rgba8_to_yc(rgba.data(), got_levels.data(), n);
        ASSERT_EQ(0, std::memcmp(want_levels.data(), got_levels.data(), n * sizeof(PixelYC)))
            << "red " << red << ": " << first_difference(want_levels, got_levels);
        plain_.yc_to_rgba8(want_levels.data(), rgba.data(), want_rgba.data(), n);
        variant_->yc_to_rgba8(want_levels.data(), rgba.data(), got_rgba.data(), n);
        ASSERT_EQ(want_rgba, got_rgba)
            << "red " << red << ": " << first_difference(want_rgba, got_rgba);
    }
}

INSTANTIATE_KERNEL_CHECK(RgbaKernelCheck);

}  // namespace
