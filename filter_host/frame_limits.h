// SPDX-License-Identifier: GPL-2.0-or-later
// filter-host's words for a frame size that the hosts' limits
// (host_interface/frame_limits.h) refuse: the limit a user can raise is
// named by its option.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host_interface/frame_limits.h"

namespace filter_host {

// What --max-pixels is unless given.
using host_interface::default_max_pixels;

// What is wrong with a width x height frame under `max_pixels`, as the end of
// a sentence about the frame ("exceeds the limit of ..."); nothing when it is
// accepted. A zero side is left to the caller, whose format may allow it.
inline std::optional<std::string> frame_size_fault(uint64_t width, uint64_t height,
                                                   unsigned long long max_pixels) {
    using host_interface::FrameSizeFault;
    const auto fault = host_interface::frame_size_fault(width, height, max_pixels);
    if (!fault) {
        return std::nullopt;
    }
    switch (*fault) {
        case FrameSizeFault::side_too_long:
            return "has a side above the largest a frame can have (" +
                   std::to_string(host_interface::largest_side) + " pixels)";
        case FrameSizeFault::above_max_pixels:
            return "exceeds the limit of " + std::to_string(max_pixels) +
                   " pixels (see --max-pixels)";
        case FrameSizeFault::above_largest_frame:
            break;
    }
    return "exceeds the largest frame a plug-in can take (" +
           std::to_string(host_interface::largest_frame_pixels) + " pixels)";
}

}  // namespace filter_host
