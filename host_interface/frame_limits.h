// SPDX-License-Identifier: GPL-2.0-or-later
// How large a frame our hosts take: the one size check that filter-host's
// readers and the frei0r effects make, in 64 bits, before anything is
// allocated for the frame. The check says which limit a size breaks; each
// host words the refusal for its own users.
#pragma once

#include <cstdint>
#include <optional>

namespace host_interface {

// Largest picture a host takes unless told otherwise: 64 Mpixel, well above
// 8K video, keeps a corrupt header from asking for gigabytes.
inline constexpr unsigned long long default_max_pixels = 1ull << 26;

// Beyond any limit asked for: the plug-in interface holds sizes and pixel
// offsets in 32-bit signed integers, and a side must leave room for the
// rounding of subsampled chroma (width + 1).
inline constexpr uint64_t largest_side = (1ull << 30) - 1;
inline constexpr uint64_t largest_frame_pixels = (1ull << 31) - 1;

// The limit a frame size breaks, the first in this order.
enum class FrameSizeFault {
    side_too_long,       // a side above largest_side
    above_max_pixels,    // more pixels than the host's limit
    above_largest_frame  // more pixels than largest_frame_pixels
};

// Which limit a width x height frame breaks under `max_pixels`; nothing when
// it is accepted. A zero side is left to the caller, whose format may allow
// it.
inline std::optional<FrameSizeFault> frame_size_fault(uint64_t width, uint64_t height,
                                                      unsigned long long max_pixels) {
    if (width > largest_side || height > largest_side) {
        return FrameSizeFault::side_too_long;
    }
    const uint64_t pixels = width * height;  // both below 2^30: no overflow
    if (pixels > max_pixels) {
        return FrameSizeFault::above_max_pixels;
    }
    if (pixels > largest_frame_pixels) {
        return FrameSizeFault::above_largest_frame;
    }
    return std::nullopt;
}

}  // namespace host_interface
