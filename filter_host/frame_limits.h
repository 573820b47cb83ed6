// SPDX-License-Identifier: GPL-2.0-or-later
// How large a frame the hosts accept: the one size check that filter-host's
// readers and the frei0r effects make, in 64 bits, before anything is
// allocated for the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace filter_host {

// Largest picture a reader accepts unless told otherwise: 64 Mpixel, well
// above 8K video, keeps a corrupt header from asking for gigabytes.
inline constexpr unsigned long long default_max_pixels = 1ull << 26;

// Beyond any limit asked for: the plug-in interface holds sizes and pixel
// offsets in 32-bit signed integers, and a side must leave room for the
// rounding of subsampled chroma (width + 1).
inline constexpr uint64_t largest_side = (1ull << 30) - 1;
inline constexpr uint64_t largest_frame_pixels = (1ull << 31) - 1;

// What is wrong with a width x height frame under `max_pixels`, as the end of
// a sentence about the frame ("exceeds the limit of ..."); nothing when it is
// accepted. A zero side is left to the caller, whose format may allow it.
inline std::optional<std::string> frame_size_fault(uint64_t width, uint64_t height,
                                                   unsigned long long max_pixels) {
    if (width > largest_side || height > largest_side) {
        return "has a side above the largest a frame can have (" + std::to_string(largest_side) +
               " pixels)";
    }
    const uint64_t pixels = width * height;  // both below 2^30: no overflow
    if (pixels > max_pixels) {
        return "exceeds the limit of " + std::to_string(max_pixels) + " pixels (see --max-pixels)";
    }
    if (pixels > largest_frame_pixels) {
        return "exceeds the largest frame a plug-in can take (" +
               std::to_string(largest_frame_pixels) + " pixels)";
    }
    return std::nullopt;
}

}  // namespace filter_host
