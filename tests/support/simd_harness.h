// SPDX-License-Identifier: GPL-2.0-or-later
// What the SIMD tests of both filters share: one table of row lengths
// around every vector width, random samples that favour the extremes,
// and buffers with random guards on both sides compared whole. Each filter's
// test runs its plain kernels and one SIMD variant on copies of the same
// inputs, and skips a path that this CPU does not offer.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host_interface/filter_plugin.h"

namespace test_support {

// Elements of random guard on either side of an output buffer.
inline constexpr int32_t guard_elements = 32;

// Lengths on both sides of every step width (4 to 32) and a few long rows.
inline std::vector<int32_t> simd_lengths() {
    std::vector<int32_t> all;
    for (int32_t n = 1; n <= 70; ++n) {
        all.push_back(n);
    }
    for (int32_t n : {95, 96, 97, 127, 128, 129, 255, 1023, 1920, 1921}) {
        all.push_back(n);
    }
    return all;
}

// One sample in four is an extreme of 16 bits or of the nominal ranges.
inline int16_t random_sample(std::mt19937& random) {
    static constexpr int16_t extremes[] = {INT16_MIN,
                                           INT16_MAX,
                                           chroma_minimum - 1,
                                           chroma_minimum,
                                           -1,
                                           luma_minimum,
                                           1,
                                           chroma_maximum - 1,
                                           chroma_maximum,
                                           luma_maximum - 1,
                                           luma_maximum,
                                           luma_maximum + 1};
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
        return extremes[std::uniform_int_distribution<std::size_t>(
            0, std::size(extremes) - 1)(random)];
    }
    return static_cast<int16_t>(std::uniform_int_distribution<int>(INT16_MIN, INT16_MAX)(random));
}

inline std::vector<int16_t> random_plane(std::mt19937& random, int32_t count) {
    std::vector<int16_t> plane(static_cast<std::size_t>(count));
    for (int16_t& v : plane) {
        v = random_sample(random);
    }
    return plane;
}

// `count` pixels, allocated exactly, so that a read past them leaves the
// heap block (the sanitizer build reports it).
inline std::vector<PixelYC> random_pixels(std::mt19937& random, int32_t count) {
    std::vector<PixelYC> pixels(static_cast<std::size_t>(count));
    for (PixelYC& p : pixels) {
        p = {random_sample(random), random_sample(random), random_sample(random)};
    }
    return pixels;
}

// A buffer of `count` elements with guard_elements of `noise` on either side.
template <typename T>
struct Guarded {
    std::vector<T> all;
    Guarded(int32_t count, const std::vector<T>& noise)
        : all(noise.begin(), noise.begin() + count + 2 * guard_elements) {}
    T* data() {
        return all.data() + guard_elements;
    }
};

// Where two guarded buffers first differ, counted from the first element
// inside the guards, or "" when they are the same.
template <typename T>
std::string first_difference(const std::vector<T>& want, const std::vector<T>& got) {
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (std::memcmp(&want[i], &got[i], sizeof(T)) != 0) {
            return "first difference at element " +
                   std::to_string(static_cast<int64_t>(i) - guard_elements);
        }
    }
    return "";
}

}  // namespace test_support
