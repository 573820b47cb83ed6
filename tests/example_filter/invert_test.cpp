// SPDX-License-Identifier: GPL-2.0-or-later
// The example filter through its process callback, as the host calls it: a
// frame of two rows (under the 3x3 that the real filters need) is filtered,
// in place, and nothing beyond the visible pixels is touched.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/example_filter/declaration.h"
#include "tests/support/host_call.h"

namespace {

using test_support::HostCall;
using test_support::TestFrame;

constexpr FilterProcessFunc process = &filter_skeleton::process_frame<example_filter::declaration>;
const FilterTable& table = filter_skeleton::declared_table<example_filter::declaration>;

struct Sample {
    PixelYC in;
    PixelYC out;
};

TEST(InvertExample, FiltersEveryPixelOfATwoRowFrameInPlace) {
    const struct {
        int32_t strength;
        int32_t colour;
        std::vector<Sample> samples;  // five per row, two rows
    } cases[] = {
        {100,
         0,
         {{{0, 5, -5}, {4096, 5, -5}},
          {{4096, 0, 0}, {0, 0, 0}},
          {{1000, 2048, -2048}, {3096, 2048, -2048}},
          {{5000, 1, 1}, {0, 1, 1}},
          {{-300, 2, 2}, {4096, 2, 2}},
          {{2048, 0, 0}, {2048, 0, 0}},
          {{1, 0, 0}, {4095, 0, 0}},
          {{4095, 0, 0}, {1, 0, 0}},
          {{3000, 0, 0}, {1096, 0, 0}},
          {{17, 0, 0}, {4079, 0, 0}}}},
        // Halfway: every luminance meets in the middle; the colour check
        // turns the differences over, clamped to their range.
        {50,
         1,
         {{{0, 2048, -2048}, {2048, -2048, 2048}},
          {{4096, -3000, 3000}, {2048, 2048, -2048}},
          {{1000, 7, -7}, {2048, -7, 7}},
          {{1, 0, 0}, {2048, 0, 0}},
          {{4095, 0, 0}, {2048, 0, 0}},
          {{2047, 0, 0}, {2048, 0, 0}},
          {{2049, 0, 0}, {2048, 0, 0}},
          {{10, 0, 0}, {2048, 0, 0}},
          {{3333, 0, 0}, {2048, 0, 0}},
          {{2048, 0, 0}, {2048, 0, 0}}}},
        // Strength beyond the range counts as its end; 0 leaves luminance
        // where it was, within the range.
        {250, 0, std::vector<Sample>(10, {{1000, 3, 3}, {3096, 3, 3}})},
        {-5, 0, std::vector<Sample>(10, {{1000, 3, 3}, {1000, 3, 3}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", colour " << c.colour);
        TestFrame frame(5, 2, 7);
        frame.fill_input([&](int32_t r, int32_t col) { return c.samples[r * 5 + col].in; });
        const TestFrame before = frame;
        const HostCall call(process, table, frame, {c.strength}, {c.colour});
        ASSERT_TRUE(call.kept());
        test_support::PixelFrame expected = before.edit;
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t col = 0; col < 5; ++col)
                expected.at(r, col) = c.samples[r * 5 + col].out;
        EXPECT_EQ(call.frame.edit, expected);
        EXPECT_EQ(call.frame.work, before.work);
    }
}

TEST(InvertExample, AFrameWithoutPixelsIsLeftAlone) {
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{4, 0}, std::pair{-2, 2}}) {
        TestFrame frame(width, height, 6);
        const TestFrame before = frame;
        const HostCall call(process, table, frame, {100}, {1});
        EXPECT_TRUE(call.kept());
        EXPECT_EQ(call.frame.edit, before.edit);
        EXPECT_EQ(call.frame.work, before.work);
    }
}

}  // namespace
