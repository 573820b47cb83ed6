// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "line_sharpen/row_kernels.h"
#include "tests/line_sharpen/line_frames.h"
#include "tests/line_sharpen/model/passes.h"

namespace {

using line_sharpen::LineMask;
using line_sharpen::reflect_index;
using line_sharpen::sharpen_row;
using line_sharpen::SharpenGains;
using line_sharpen_test::TestFrame;
using line_sharpen_test::zeroed_mask;

TEST(ReflectIndex, MirrorsWithoutRepeatingTheEnds) {
    const int32_t expected[] = {2, 1, 0, 1, 2, 3, 4, 5, 6, 5, 4};  // k = -2..8, n = 7
    for (int32_t k = -2; k <= 8; ++k) {
        EXPECT_EQ(reflect_index(k, 7), expected[k + 2]) << "k = " << k;
    }
    EXPECT_EQ(reflect_index(-1, 3), 1);
    EXPECT_EQ(reflect_index(3, 3), 1);
    EXPECT_EQ(reflect_index(4, 3), 0);
}

void sharpen_all_rows(const LineMask& mask, TestFrame& frame, const SharpenGains& g) {
    const FrameInfo info = frame.info();
    for (int32_t r = 0; r < frame.height; ++r) {
        sharpen_row(r, mask, frame.height, frame.width, g, info);
    }
}

// A 5x5 frame whose centre pixel alone is marked and differs from the 24
// others, so its window is the whole frame and its mean is sum / 25.
struct WorkedValue {
    const char* name;
    int16_t y;
    int16_t surround;
    SharpenGains gains;  // offset in Y units, whole steps of 16 as the settings make it
    PixelYC expected;
};

const WorkedValue worked_values[] = {
    // sum 24 * 709 + 500 = 17516, mean 700, d = 200: a = -200
    {"darker than the mean, gain 1", 500, 709, {0, 128, 64}, {300, 300, -400}},
    // sum 12508, mean 500, d = -200: a = -(-12800 / 128) = 100
    {"brighter than the mean, gain 1/2", 700, 492, {0, 128, 64}, {800, 300, -400}},
    // mean 1000, d = -1: -64 / 128 truncates to 0
    {"d = -1 with bright gain 64", 1001, 1000, {0, 128, 64}, {1001, 300, -400}},
    // mean 1000, d = -3: -192 / 128 truncates to -1, a = 1
    {"d = -3 with bright gain 64", 1003, 1000, {0, 128, 64}, {1004, 300, -400}},
    // sum 25021, mean 1000, d = 3: a = -1
    {"d = 3 with dark gain 64", 997, 1001, {0, 64, 64}, {996, 300, -400}},
    // sum 49 gives mean 1 (not 2), d = 0
    {"mean truncates toward zero", 1, 2, {0, 128, 128}, {1, 300, -400}},
    {"flat area gets only the offset", 2000, 2000, {48, 256, 256}, {2048, 300, -400}},
    {"flat area with both gains 0", 2000, 2000, {-80, 0, 0}, {1920, 300, -400}},
    {"reaching 4096 exactly keeps chroma", 4080, 4080, {16, 128, 64}, {4096, 300, -400}},
    {"overflowing 4096 clears chroma", 4080, 4080, {32, 128, 64}, {4096, 0, 0}},
    {"negative result becomes 0, chroma kept", 10, 10, {-16, 128, 64}, {0, 300, -400}},
    // mean 3932, d = 3932, a = -7864
    {"strong dark gain clamps at 0", 0, 4096, {0, 256, 0}, {0, 300, -400}},
    // mean 163, d = -3933, a = 7866
    {"strong bright gain clears chroma", 4096, 0, {0, 0, 256}, {4096, 0, 0}},
    {"above the mean with bright gain 0", 1003, 1000, {32, 128, 0}, {1035, 300, -400}},
    {"below the mean with dark gain 0", 500, 709, {-32, 0, 64}, {468, 300, -400}},
    {"largest offset", 1000, 1000, {2048, 128, 64}, {3048, 300, -400}},
};

TEST(SharpenRow, WorkedValues) {
    for (const WorkedValue& v : worked_values) {
        SCOPED_TRACE(v.name);
        TestFrame frame(5, 5);
        frame.fill_input([&](int32_t, int32_t) { return PixelYC{v.surround, 11, -22}; });
        frame.in(2, 2) = PixelYC{v.y, 300, -400};
        LineMask mask = zeroed_mask(5, 5);
        mask.row(2)[2] = 1;
        sharpen_all_rows(mask, frame, v.gains);
        EXPECT_EQ(frame.out(2, 2), v.expected);
        for (int32_t r = 0; r < 5; ++r) {
            for (int32_t c = 0; c < 5; ++c) {
                if (r != 2 || c != 2) {
                    EXPECT_EQ(frame.out(r, c), frame.in(r, c)) << r << "," << c;
                }
            }
        }
    }
}

// With both gains 1 and no offset a marked pixel becomes 2y - mean, which
// exposes the window's mean and so which samples it summed.
struct WindowCase {
    int32_t row;
    int32_t column;
    std::vector<int32_t> rows;
    std::vector<int32_t> columns;
};

int16_t varied_luma(int32_t r, int32_t c) {
    return static_cast<int16_t>(100 + 13 * r * r + 7 * c * c);
}

TEST(SharpenRow, WindowMirrorsAtTheFrameEdges) {
    constexpr int32_t height = 6, width = 7;
    const WindowCase cases[] = {
        {2, 0, {0, 1, 2, 3, 4}, {2, 1, 0, 1, 2}}, {2, 1, {0, 1, 2, 3, 4}, {1, 0, 1, 2, 3}},
        {2, 6, {0, 1, 2, 3, 4}, {4, 5, 6, 5, 4}}, {2, 5, {0, 1, 2, 3, 4}, {3, 4, 5, 6, 5}},
        {0, 3, {2, 1, 0, 1, 2}, {1, 2, 3, 4, 5}}, {4, 3, {2, 3, 4, 5, 4}, {1, 2, 3, 4, 5}},
        {5, 3, {3, 4, 5, 4, 3}, {1, 2, 3, 4, 5}}, {0, 0, {2, 1, 0, 1, 2}, {2, 1, 0, 1, 2}},
    };
    for (const WindowCase& w : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << w.row << "," << w.column);
        TestFrame frame(width, height);
        frame.fill_input([](int32_t r, int32_t c) { return PixelYC{varied_luma(r, c), 0, 0}; });
        LineMask mask = zeroed_mask(height, width);
        mask.row(w.row)[w.column] = 1;
        sharpen_all_rows(mask, frame, {0, 128, 128});

        int32_t sum = 0;
        for (int32_t r : w.rows) {
            for (int32_t c : w.columns) {
                sum += varied_luma(r, c);
            }
        }
        const int32_t y = varied_luma(w.row, w.column);
        EXPECT_EQ(frame.out(w.row, w.column).y, 2 * y - sum / 25);
    }
}

// Such masks never come from the earlier passes, but a mark handed in
// directly must not make the window leave the frame.
TEST(SharpenRow, MarkedPixelsOfTinyFramesStayInside) {
    const struct { int32_t width, height; } sizes[] = {{1, 1}, {2, 2}, {1, 4}, {4, 1}, {2, 5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        TestFrame frame(size.width, size.height, size.width + 1);
        frame.fill_input([](int32_t, int32_t) { return PixelYC{1500, 7, 8}; });
        LineMask mask = zeroed_mask(size.height, size.width);
        std::fill(mask.flags.get(), mask.flags.get() + size.width * size.height, uint8_t{1});
        sharpen_all_rows(mask, frame, {32, 200, 200});
        for (int32_t r = 0; r < size.height; ++r) {
            for (int32_t c = 0; c < size.width; ++c) {
                EXPECT_EQ(frame.out(r, c), (PixelYC{1532, 7, 8}));
            }
            EXPECT_EQ(frame.out(r, size.width), line_sharpen_test::work_guard);
        }
    }
}

}  // namespace
