// SPDX-License-Identifier: GPL-2.0-or-later
#include "drawing/line_art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using drawing::Canvas;
using drawing::Colour;

constexpr Colour white{255, 255, 255};
constexpr Colour black{0, 0, 0};

// The red channel of every pixel of an 8-bit rendering, row by row.
std::vector<uint8_t> reds(const Canvas& canvas) {
    const std::vector<uint8_t> rgb = canvas.rgb8();
    std::vector<uint8_t> red;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        red.push_back(rgb[i]);
    }
    return red;
}

// A horizontal one-pixel pen through pixel centres covers exactly its row;
// half a pixel off, it covers two rows by half each. Beyond the segment's
// ends the coverage falls off within a pixel.
TEST(Stroke, CoverageFollowsTheDistanceFromThePath) {
    Canvas on_centres(6, 4, white);
    drawing::stroke(on_centres, {{1.5, 1.5}, {4.5, 1.5}}, 1.0, black);
    EXPECT_EQ(reds(on_centres), (std::vector<uint8_t>{255, 255, 255, 255, 255, 255,  //
                                                      255, 0,   0,   0,   0,   255,  //
                                                      255, 255, 255, 255, 255, 255,  //
                                                      255, 255, 255, 255, 255, 255}));

    Canvas between_rows(3, 4, white);
    drawing::stroke(between_rows, {{-5, 2.0}, {10, 2.0}}, 1.0, black);
    EXPECT_EQ(reds(between_rows),
              (std::vector<uint8_t>{255, 255, 255, 128, 128, 128, 128, 128, 128, 255, 255, 255}));
}

// A path's joint is inked once, like the rest of the path: the nearest
// segment decides.
TEST(Stroke, JointsAreNoDarkerThanTheSegments) {
    Canvas canvas(5, 5, white);
    drawing::stroke(canvas, {{0.5, 2.5}, {2.5, 2.5}, {2.5, 0.5}}, 0.6, {155, 155, 155});
    const std::vector<uint8_t> red = reds(canvas);
    EXPECT_EQ(red[2 * 5 + 2], red[2 * 5 + 1]);
    EXPECT_EQ(red[2 * 5 + 2], 175);  // 255 - 100 * 0.8
}

TEST(Canvas, BlendClipsToTheCanvasAndRgb8RoundsAndLimits) {
    Canvas canvas(2, 1, {-20, 300, 100.5});
    canvas.blend(-1, 0, black, 1.0);
    canvas.blend(2, 0, black, 1.0);
    canvas.blend(0, 1, black, 1.0);
    canvas.blend(1, 0, {0, 0, 0}, 0.0);
    canvas.blend(0, 0, {0, 0, 0}, 7.0);  // coverage above 1 counts as 1
    EXPECT_EQ(canvas.rgb8(), (std::vector<uint8_t>{0, 0, 0, 0, 255, 101}));
}

}  // namespace
