// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <initializer_list>

#include <gtest/gtest.h>

#include "tests/line_sharpen/line_frames.h"
#include "tests/line_sharpen/model/passes.h"

namespace {

using line_sharpen::detect_row;
using line_sharpen_test::TestFrame;
using line_sharpen_test::zeroed_mask;

// The colour test the detection kernels make: the band -t..t holds both of
// its ends (the SIMD kernels' v > -t - 1 and not v > t must agree, which
// the kernel checks compare).
TEST(BandClass, BothEndsBelongToTheBand) {
    // Each case gives a value, the band's half-width t and whether within(value, t) must hold: -10
    // and 10 against t 10 sit inside while -11 and 11 fall out, and with t 0 only 0 itself is
    // inside.
    const struct {
        int32_t value, t;
        bool inside;
    } cases[] = {
        {-11, 10, false}, {-10, 10, true}, {0, 10, true}, {10, 10, true},      {11, 10, false},
        {0, 0, true},     {-1, 0, false},  {1, 0, false}, {-2048, 2048, true}, {2049, 2048, false},
    };
    for (const auto& c : cases) {
        // The trace names the value and threshold of a failing case, since one loop checks them
        // all.
        SCOPED_TRACE(testing::Message() << c.value << " against " << c.t);
        EXPECT_EQ(line_sharpen::within(c.value, c.t), c.inside);
    }
}

// Luma, chroma and difference thresholds in that order, as the cases below that set exactly one of
// them to 0 rely on.
constexpr line_sharpen::DetectionThresholds defaults{2560, 960, 160};

// One 3x3 neighbourhood around the examined pixel (1, 1).
struct DetectCase {
    const char* name;
    // Y, Cb and Cr of the examined centre pixel, written over the centre entry of neighbours.
    int16_t y;
    int16_t cb;
    int16_t cr;
    int16_t neighbours[3][3];  // Y of the eight neighbours; the centre entry is ignored
    line_sharpen::DetectionThresholds thresholds;
    // Whether the centre's flag must end as 1; the eight other flags must stay 0 in every case.
    bool marked;
};

// 3000 exceeds the centre Y 500 used by these cases by 2500, far above the default difference 160.
constexpr int16_t B = 3000;  // bright
// 100 lies below 500, so a D neighbour is never brighter than such a centre.
constexpr int16_t D = 100;   // no brighter than the centre below

// The groups probe, in turn, that an opposite pair of neighbours (corners, above and below, other
// corners, left and right) must both be brighter, the strict Y below luma test, the chroma rule
// where one of Cb or Cr inside -chroma..chroma suffices, the strict brightness margin (660 - 500 =
// 160 is not enough, 661 is), and a spread of 32767 - (-32768) = 65535 that must not wrap in 16
// bits.
const DetectCase detect_cases[] = {
    {"all neighbours bright", 500, 0, 0, {{B, B, B}, {B, 0, B}, {B, B, B}}, defaults, true},
    {"pair 1 alone", 500, 0, 0, {{B, D, D}, {D, 0, D}, {D, D, B}}, defaults, true},
    {"pair 2 alone", 500, 0, 0, {{D, B, D}, {D, 0, D}, {D, B, D}}, defaults, true},
    {"pair 3 alone", 500, 0, 0, {{D, D, B}, {D, 0, D}, {B, D, D}}, defaults, true},
    {"pair 4 alone", 500, 0, 0, {{D, D, D}, {B, 0, B}, {D, D, D}}, defaults, true},
    {"bright neighbours only in the row above",
     500,
     0,
     0,
     {{B, B, B}, {D, 0, D}, {D, D, D}},
     defaults,
     false},
    {"bright neighbours only in the row below",
     500,
     0,
     0,
     {{D, D, D}, {D, 0, D}, {B, B, B}},
     defaults,
     false},
    {"bright neighbours not opposite",
     500,
     0,
     0,
     {{B, D, D}, {D, 0, D}, {B, D, D}},
     defaults,
     false},
    {"one side of each pair bright", 500, 0, 0, {{B, B, B}, {B, 0, D}, {D, D, D}}, defaults, false},
    {"no bright neighbour", 500, 0, 0, {{D, D, D}, {D, 0, D}, {D, D, D}}, defaults, false},

    {"Y one below the luma threshold",
     2559,
     0,
     0,
     {{D, D, D}, {4000, 0, 4000}, {D, D, D}},
     defaults,
     true},
    {"Y at the luma threshold is not dark",
     2560,
     0,
     0,
     {{D, D, D}, {4000, 0, 4000}, {D, D, D}},
     defaults,
     false},
    {"luma threshold 0 rejects Y 0",
     0,
     0,
     0,
     {{D, D, D}, {B, 0, B}, {D, D, D}},
     {0, 960, 160},
     false},
    {"luma threshold 0 takes negative Y",
     -1,
     0,
     0,
     {{D, D, D}, {B, 0, B}, {D, D, D}},
     {0, 960, 160},
     true},

    {"Cb far out, Cr in band", 500, 2000, 960, {{D, D, D}, {B, 0, B}, {D, D, D}}, defaults, true},
    {"Cr far out, Cb in band", 500, -960, -2000, {{D, D, D}, {B, 0, B}, {D, D, D}}, defaults, true},
    {"both chroma one outside the band",
     500,
     961,
     -961,
     {{D, D, D}, {B, 0, B}, {D, D, D}},
     defaults,
     false},
    {"chroma threshold 0 with Cb exactly 0",
     500,
     0,
     2048,
     {{D, D, D}, {B, 0, B}, {D, D, D}},
     {2560, 0, 160},
     true},
    {"chroma threshold 0 with Cr exactly 0",
     500,
     -2048,
     0,
     {{D, D, D}, {B, 0, B}, {D, D, D}},
     {2560, 0, 160},
     true},
    {"chroma threshold 0 with neither 0",
     500,
     1,
     -1,
     {{D, D, D}, {B, 0, B}, {D, D, D}},
     {2560, 0, 160},
     false},

    {"neighbours exactly the threshold brighter",
     500,
     0,
     0,
     {{D, D, D}, {660, 0, 660}, {D, D, D}},
     defaults,
     false},
    {"neighbours one more than the threshold brighter",
     500,
     0,
     0,
     {{D, D, D}, {661, 0, 661}, {D, D, D}},
     defaults,
     true},
    {"one neighbour only at the threshold",
     500,
     0,
     0,
     {{D, D, D}, {661, 0, 660}, {D, D, D}},
     defaults,
     false},
    {"threshold 0 and one brighter",
     500,
     0,
     0,
     {{D, D, D}, {501, 0, 501}, {D, D, D}},
     {2560, 960, 0},
     true},
    {"threshold 0 and equal neighbours",
     500,
     0,
     0,
     {{D, D, D}, {500, 0, 500}, {D, D, D}},
     {2560, 960, 0},
     false},
    {"extreme samples do not overflow",
     -32768,
     0,
     0,
     {{D, D, D}, {32767, 0, 32767}, {D, D, D}},
     {2560, 960, 2048},
     true},
};

TEST(DetectRow, DecidesOneNeighbourhood) {
    for (const DetectCase& c : detect_cases) {
        SCOPED_TRACE(c.name);
        // A 3x3 frame leaves (1, 1) as the only pixel with all eight neighbours, so detecting row
        // 1 at width 3 examines just that pixel.
        TestFrame frame(3, 3);
        frame.fill_input([&](int32_t r, int32_t col) {
            // The centre entry 0 returned here is replaced by the case's own pixel right after.
            return PixelYC{c.neighbours[r][col], 0, 0};
        });
        frame.in(1, 1) = PixelYC{c.y, c.cb, c.cr};
        line_sharpen::LineMask mask = zeroed_mask(3, 3);
        detect_row(1, mask, 3, c.thresholds, frame.info());
        // Flags are stored row after row, so index 4 is row 1, column 1; the others must keep the
        // zeroes of the fresh mask.
        const std::vector<uint8_t> expected = {0, 0, 0, 0, uint8_t(c.marked ? 1 : 0), 0, 0, 0, 0};
        EXPECT_EQ(line_sharpen_test::mask_flags(mask), expected);
    }
}

// Every pixel has Y 4000, not below the luma threshold 2560, so nothing is detected; the preset
// flag must survive, which shows detection only raises flags.
TEST(DetectRow, NeverClearsARaisedFlag) {
    TestFrame frame(3, 3);
    frame.fill_input([](int32_t, int32_t) { return PixelYC{4000, 0, 0}; });
    line_sharpen::LineMask mask = zeroed_mask(3, 3);
    mask.row(1)[1] = 1;
    detect_row(1, mask, 3, defaults, frame.info());
    EXPECT_EQ(mask.row(1)[1], 1);
}

// Dark columns between bright ones: every dark pixel has bright left and
// right neighbours, yet the outermost columns are never examined.
TEST(DetectRow, MarksOnlyInnerColumnsOfWideAndNarrowRows) {
    // Widths 1 and 2 have no inner column, width 3 has only column 1, which is bright, and the
    // wider ones have several dark inner columns.
    for (int32_t width : {1, 2, 3, 4, 7, 40}) {
        SCOPED_TRACE(width);
        TestFrame frame(width, 3, width + 2);
        // Even columns are dark (Y 0) and odd ones bright (4000) in all three rows, so each even
        // column has bright left and right neighbours 4000 above it.
        frame.fill_input([](int32_t, int32_t c) {
            return PixelYC{static_cast<int16_t>(c % 2 == 0 ? 0 : 4000), 0, 0};
        });
        line_sharpen::LineMask mask = zeroed_mask(3, width);
        detect_row(1, mask, width, defaults, frame.info());
        for (int32_t c = 0; c < width; ++c) {
            // Width 7, for example, expects flags at columns 2 and 4 only; columns 0 and 6 are
            // dark but outermost.
            const bool expected = c % 2 == 0 && c >= 1 && c <= width - 2;
            EXPECT_EQ(mask.row(1)[c], expected ? 1 : 0) << "column " << c;
            // Only the examined row may be written; rows 0 and 2 stay zero.
            EXPECT_EQ(mask.row(0)[c], 0);
            EXPECT_EQ(mask.row(2)[c], 0);
        }
    }
}

}  // namespace
