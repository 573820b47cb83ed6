// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "host_interface/frame_limits.h"

namespace {

using host_interface::default_max_pixels;
using host_interface::frame_size_fault;
using host_interface::FrameSizeFault;
using host_interface::largest_frame_pixels;
using host_interface::largest_side;

// Sides are 64-bit so values beyond 32 bits can be passed; fault is nullopt when the size is
// accepted.
struct SizeCase {
    const char* name;
    uint64_t width;
    uint64_t height;
    unsigned long long max_pixels;
    std::optional<FrameSizeFault> fault;
};

// Each limit on both sides of its edge, and the first limit broken named
// when a size breaks several.
TEST(FrameLimits, EachLimitHoldsAtItsEdge) {
    // All bits set, so only the fixed side and frame limits can refuse a size.
    constexpr unsigned long long no_limit = ~0ull;
    // 46340 x 46340 is 2147395600 pixels and passes while 65536 x 32768 is 2147483648 and fails;
    // side_before_limit and limit_before_largest_frame fix the order in which the checks are
    // named.
    const SizeCase cases[] = {
        {"default_limit_reached", 8192, 8192, default_max_pixels, std::nullopt},
        {"default_limit_passed", 8192, 8193, default_max_pixels, FrameSizeFault::above_max_pixels},
        {"zero_side_left_to_caller", 0, largest_side, default_max_pixels, std::nullopt},
        {"longest_side", largest_side, 1, no_limit, std::nullopt},
        {"side_too_long", largest_side + 1, 1, no_limit, FrameSizeFault::side_too_long},
        {"height_too_long", 1, largest_side + 1, no_limit, FrameSizeFault::side_too_long},
        {"side_before_limit", largest_side + 1, 1, 1, FrameSizeFault::side_too_long},
        {"one_row_of_the_largest_frame", largest_frame_pixels, 1, no_limit,
         FrameSizeFault::side_too_long},
        {"largest_frame_square", 46340, 46340, no_limit, std::nullopt},
        {"above_largest_frame", 65536, 32768, no_limit, FrameSizeFault::above_largest_frame},
        {"limit_before_largest_frame", 65536, 32768, default_max_pixels,
         FrameSizeFault::above_max_pixels},
        {"sides_whose_product_needs_64_bits", largest_side, largest_side, no_limit,
         FrameSizeFault::above_largest_frame},
    };
    // The case name goes with each failure, since one loop covers every edge.
    for (const SizeCase& c : cases) {
        EXPECT_EQ(frame_size_fault(c.width, c.height, c.max_pixels), c.fault) << c.name;
    }
}

}  // namespace
