// SPDX-License-Identifier: GPL-2.0-or-later
// The passes on this process's kernels, and the band driver, against the
// plain model (the row passes on the plain row kernels) on random frames with many marks: every
// width from 1 to 70 and some beyond the detector's chunk, padded strides, random settings over
// their whole ranges, samples far outside the nominal ranges; whole frames cut into bands of any
// size, and run on 1 to 13 threads.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_sharpen/filter_band.h"
#include "line_sharpen/process_frame.h"
#include "tests/line_sharpen/line_frames.h"
#include "tests/line_sharpen/model/passes.h"

namespace {

using line_sharpen::LineMask;
const line_sharpen::RowKernels& plain = line_sharpen::scalar_row_kernels;
using line_sharpen_test::mask_flags;
using line_sharpen_test::TestFrame;
using line_sharpen_test::ThreadCount;
using line_sharpen_test::zeroed_mask;

struct Geometry {
    int32_t width;
    int32_t height;
    int32_t stride;
};

// Every width 1..70 with a few heights and strides, then wide rows that span
// several detector chunks and split unevenly among workers.
std::vector<Geometry> geometries() {
    std::vector<Geometry> all;
    for (int32_t width = 1; width <= 70; ++width) {
        all.push_back({width, 1 + width % 7, width + width % 5});
    }
    for (int32_t width : {255, 256, 257, 258, 513, 777}) {
        all.push_back({width, 6, width + 3});
    }
    return all;
}

int16_t random_sample(std::mt19937& random, int32_t low, int32_t high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int32_t>(low, high)(random));
}

// Mostly strokes over a bright ground; one pixel in twenty anywhere in the
// 16-bit range, so that no 16-bit shortcut can overflow unnoticed.
void fill_random(TestFrame& frame, std::mt19937& random) {
    std::uniform_int_distribution<int> percent(0, 99);
    frame.fill_input([&](int32_t, int32_t) {
        const int kind = percent(random);
        if (kind < 5) {
            return PixelYC{random_sample(random, -32768, 32767),
                           random_sample(random, -32768, 32767),
                           random_sample(random, -32768, 32767)};
        }
        const bool dark = kind < 50;
        return PixelYC{random_sample(random, dark ? -200 : 2000, dark ? 2600 : 4300),
                       random_sample(random, -2100, 2100), random_sample(random, -2100, 2100)};
    });
}

LineMask random_mask(int32_t rows, int32_t columns, std::mt19937& random, int percent_marked) {
    LineMask mask = zeroed_mask(rows, columns);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            mask.row(r)[c] = percent(random) < percent_marked ? 1 : 0;
        }
    }
    return mask;
}

LineMask copy_of(const LineMask& mask) {
    return std::move(*line_sharpen::copy_line_mask(mask));
}

using line_sharpen::DetectionThresholds;
using line_sharpen::SharpenGains;

DetectionThresholds random_detect_settings(std::mt19937& random) {
    auto pick = [&](int32_t high) {
        // The ends of each range are the likeliest places for an off-by-one.
        const int which = std::uniform_int_distribution<int>(0, 5)(random);
        return which == 0 ? 0 : which == 1 ? high : random_sample(random, 0, high);
    };
    const int16_t difference = pick(2048);
    const int16_t chroma = pick(2048);
    const int16_t luma = pick(4096);
    return {luma, chroma, difference};
}

TEST(PlainEquivalence, DetectionMarksWhatThePlainPassMarks) {
    std::mt19937 random(61);
    for (const Geometry& g : geometries()) {
        TestFrame frame(g.width, g.height, g.stride);
        fill_random(frame, random);
        const DetectionThresholds s = random_detect_settings(random);
        SCOPED_TRACE(testing::Message()
                     << g.width << "x" << g.height << " stride " << g.stride << ", thresholds "
                     << s.difference << "/" << s.chroma << "/" << s.luma);
        // Flags already raised must stay raised.
        const LineMask before = random_mask(g.height, g.width, random, 3);
        LineMask expected = copy_of(before);
        LineMask mask = copy_of(before);
        for (int32_t row = 1; row <= g.height - 2; ++row) {
            line_sharpen::detect_row(row, expected, g.width, s, frame.info(), plain);
            line_sharpen::detect_row(row, mask, g.width, s, frame.info());
        }
        ASSERT_EQ(mask_flags(mask), mask_flags(expected));
    }
}

TEST(PlainEquivalence, CleanupRowsFollowTheSequentialStores) {
    std::mt19937 random(62);
    for (const Geometry& g : geometries()) {
        for (int percent : {10, 40}) {
            SCOPED_TRACE(testing::Message()
                         << g.width << "x" << g.height << ", " << percent << "% marked");
            const LineMask detected = random_mask(g.height, g.width, random, percent);
            LineMask expected = copy_of(detected);
            ASSERT_TRUE(
                line_sharpen::cleanup_mask(expected, line_sharpen::allocate_scratch, plain));
            LineMask mask = copy_of(detected);
            ASSERT_TRUE(line_sharpen::cleanup_mask(mask));
            ASSERT_EQ(mask_flags(mask), mask_flags(expected));
            if (g.height < 3 || g.width < 3) {
                continue;
            }
            // Each centre row on its own, against a full snapshot.
            LineMask by_rows = copy_of(detected);
            for (int32_t row = 1; row <= g.height - 2; ++row) {
                const line_sharpen::SnapshotRows rows{detected.row(row - 1), detected.row(row),
                                                      detected.row(row + 1)};
                line_sharpen::cleanup_row(row, g.width - 1, rows, by_rows);
            }
            ASSERT_EQ(mask_flags(by_rows), mask_flags(expected));
        }
    }
}

// Offsets in Y units, whole steps of 16 as the settings make them.
SharpenGains random_sharpen_settings(std::mt19937& random) {
    return {random_sample(random, -128, 128) * 16, random_sample(random, 0, 256),
            random_sample(random, 0, 256)};
}

TEST(PlainEquivalence, SharpeningWritesWhatThePlainPassWrites) {
    std::mt19937 random(63);
    for (const Geometry& g : geometries()) {
        TestFrame frame(g.width, g.height, g.stride);
        fill_random(frame, random);
        // Marks in every row and column, tiny frames included: the window must
        // stay inside the frame and agree with the plain pass there too.
        const LineMask mask = random_mask(g.height, g.width, random, 45);
        const SharpenGains s = random_sharpen_settings(random);
        TestFrame expected = frame;
        for (int32_t row = 0; row < g.height; ++row) {
            line_sharpen::sharpen_row(row, mask, g.height, g.width, s, expected.info(), plain);
        }
        SCOPED_TRACE(testing::Message()
                     << g.width << "x" << g.height << " stride " << g.stride << ", offset "
                     << s.offset_levels << " gains " << s.dark_gain << "/" << s.bright_gain);
        TestFrame result = frame;
        for (int32_t row = 0; row < g.height; ++row) {
            line_sharpen::sharpen_row(row, mask, g.height, g.width, s, result.info());
        }
        ASSERT_EQ(result.work, expected.work);
    }
}

// Every pixel marked, samples only at the ends of the 16-bit range and around
// the luminance limits, and the extreme gains and offsets: window sums of the
// largest magnitude, sums on and beside multiples of 25, deviations near
// ±65535 and their largest products with a gain.
TEST(PlainEquivalence, SharpeningAtTheExtremesOfItsArithmetic) {
    std::mt19937 random(67);
    const int16_t samples[] = {-32768, -32767, -1,   0,    1,     24,   25,
                               26,     4095,   4096, 4097, 32766, 32767};
    const SharpenGains settings[] = {{-2048, 256, 256}, {2048, 256, 256}, {0, 0, 256},  {0, 256, 0},
                                     {16, 1, 1},        {-16, 127, 129},  {0, 128, 128}};
    for (const SharpenGains& s : settings) {
        for (int fill = 0; fill < 4; ++fill) {
            SCOPED_TRACE(testing::Message()
                         << "offset " << s.offset_levels << " gains " << s.dark_gain << "/"
                         << s.bright_gain << ", fill " << fill);
            TestFrame frame(37, 9, 40);
            std::uniform_int_distribution<std::size_t> pick(0, std::size(samples) - 1);
            // Fill 0 is one value throughout, so each window sum is 25 times it.
            const int16_t flat = samples[pick(random)];
            frame.fill_input([&](int32_t, int32_t) {
                const int16_t y = fill == 0 ? flat : samples[pick(random)];
                return PixelYC{y, samples[pick(random)], samples[pick(random)]};
            });
            LineMask mask = zeroed_mask(frame.height, frame.width);
            std::fill(mask.flags.get(), mask.flags.get() + frame.height * frame.width, uint8_t{1});
            TestFrame expected = frame;
            for (int32_t row = 0; row < frame.height; ++row) {
                line_sharpen::sharpen_row(row, mask, frame.height, frame.width, s, expected.info(),
                                          plain);
                line_sharpen::sharpen_row(row, mask, frame.height, frame.width, s, frame.info());
            }
            ASSERT_EQ(frame.work, expected.work);
        }
    }
}

TEST(PlainEquivalence, PaintingWritesWhatThePlainPainterWrites) {
    std::mt19937 random(64);
    for (const Geometry& g : geometries()) {
        SCOPED_TRACE(testing::Message() << g.width << "x" << g.height << " stride " << g.stride);
        TestFrame frame(g.width, g.height, g.stride);
        fill_random(frame, random);
        const LineMask mask = random_mask(g.height, g.width, random, 30);
        TestFrame expected = frame;
        line_sharpen::paint_adjust(mask, g.height, g.width, expected.info(), plain);
        line_sharpen::paint_adjust(mask, g.height, g.width, frame.info());
        ASSERT_EQ(frame.work, expected.work);
    }
}

// The whole frame as the plain passes would make it, for the given settings.
test_support::PixelFrame plain_frame(TestFrame frame, const line_sharpen::Settings& s) {
    const FrameInfo info = frame.info();
    LineMask mask = zeroed_mask(frame.height, frame.width);
    for (int32_t row = 1; row <= frame.height - 2; ++row) {
        line_sharpen::detect_row(row, mask, frame.width, s.thresholds, info, plain);
    }
    EXPECT_TRUE(line_sharpen::cleanup_mask(mask, line_sharpen::allocate_scratch, plain));
    if (s.adjust_mode) {
        line_sharpen::paint_adjust(mask, frame.height, frame.width, info, plain);
    } else {
        for (int32_t row = 0; row < frame.height; ++row) {
            line_sharpen::sharpen_row(row, mask, frame.height, frame.width, s.gains, info, plain);
        }
    }
    return frame.work;
}

line_sharpen::Settings random_settings(std::mt19937& random, bool adjust_mode) {
    const DetectionThresholds d = random_detect_settings(random);
    const SharpenGains s = random_sharpen_settings(random);
    return {d, s, adjust_mode};
}

// Every frame of 0 to 7 rows and columns, odd widths, strides wider than the
// frame, and frames wide enough that 2, 3, 8 and 13 threads each get bands,
// down to bands of one row.
std::vector<Geometry> frame_geometries() {
    std::vector<Geometry> all;
    for (int32_t height = 0; height <= 7; ++height) {
        for (int32_t width = 0; width <= 7; ++width) {
            all.push_back({width, height, width + height % 3});
        }
    }
    for (const Geometry& g : std::initializer_list<Geometry>{{17, 9, 20},
                                                             {301, 40, 305},
                                                             {1501, 44, 1504},
                                                             {4097, 21, 4100},
                                                             {32769, 8, 32775},
                                                             {32769, 13, 32769}}) {
        all.push_back(g);
    }
    return all;
}

TEST(PlainEquivalence, WholeFramesAgreeForAnyThreadLimit) {
    std::mt19937 random(65);
    for (const Geometry& g : frame_geometries()) {
        for (bool adjust_mode : {false, true}) {
            TestFrame frame(g.width, g.height, g.stride);
            line_sharpen_test::fill_with_strokes(frame, static_cast<unsigned>(random()));
            const line_sharpen::Settings settings = random_settings(random, adjust_mode);
            const test_support::PixelFrame expected = plain_frame(frame, settings);
            for (int threads : {1, 2, 3, 8, 13}) {
                SCOPED_TRACE(testing::Message()
                             << g.width << "x" << g.height << " stride " << g.stride
                             << (adjust_mode ? " adjust" : " sharpen") << ", " << threads
                             << " threads");
                ThreadCount scope(threads);
                TestFrame result = frame;
                FrameInfo info = result.info();
                ASSERT_TRUE(line_sharpen::filter_frame(settings, info));
                ASSERT_EQ(result.work, expected);
                ASSERT_EQ(result.edit, frame.edit);
            }
        }
    }
}

// Each set of row kernels the CPU offers, forced through the frame driver:
// frames with many marks and frames with samples anywhere in 16 bits, on one
// and on three threads.
class KernelPath : public testing::TestWithParam<const char*> {};

TEST_P(KernelPath, WholeFramesAgreeWithThePlainPasses) {
    const line_sharpen::RowKernels& kernels = line_sharpen::row_kernels_under_cap(GetParam());
    if (std::string(kernels.name) != GetParam()) {
        GTEST_SKIP() << "this CPU offers no " << GetParam() << " path";
    }
    std::mt19937 random(67);
    for (const Geometry& g : frame_geometries()) {
        for (bool adjust_mode : {false, true}) {
            for (bool strokes : {true, false}) {
                TestFrame frame(g.width, g.height, g.stride);
                if (strokes) {
                    line_sharpen_test::fill_with_strokes(frame, static_cast<unsigned>(random()));
                } else {
                    fill_random(frame, random);
                }
                const line_sharpen::Settings settings = random_settings(random, adjust_mode);
                const test_support::PixelFrame expected = plain_frame(frame, settings);
                for (int threads : {1, 3}) {
                    SCOPED_TRACE(testing::Message()
                                 << g.width << "x" << g.height << " stride " << g.stride
                                 << (adjust_mode ? " adjust" : " sharpen")
                                 << (strokes ? ", strokes" : ", random samples") << ", " << threads
                                 << " threads");
                    ThreadCount scope(threads);
                    TestFrame result = frame;
                    FrameInfo info = result.info();
                    ASSERT_TRUE(line_sharpen::filter_frame(settings, info, kernels));
                    ASSERT_EQ(result.work, expected);
                    ASSERT_EQ(result.edit, frame.edit);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, KernelPath, testing::Values("scalar", "sse2", "avx2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The band kernel alone, the frame cut into bands of every size from one row
// to the whole frame (the last band takes what is left) and run in reverse
// order, so that no band can lean on what another has written.
TEST(PlainEquivalence, AnyCutIntoBandsGivesThePlainFrame) {
    std::mt19937 random(66);
    const Geometry sizes[] = {{3, 3, 3},  {4, 7, 6},    {7, 5, 7},
                              {9, 8, 11}, {70, 12, 70}, {301, 9, 303}};
    for (const Geometry& g : sizes) {
        for (bool adjust_mode : {false, true}) {
            TestFrame frame(g.width, g.height, g.stride);
            fill_random(frame, random);
            const line_sharpen::Settings settings = random_settings(random, adjust_mode);
            const test_support::PixelFrame expected = plain_frame(frame, settings);
            std::vector<uint8_t> scratch(*line_sharpen::band_scratch_bytes(g.width));
            for (int32_t rows = 1; rows <= g.height; ++rows) {
                SCOPED_TRACE(testing::Message()
                             << g.width << "x" << g.height << (adjust_mode ? " adjust" : " sharpen")
                             << ", bands of " << rows << " rows");
                TestFrame result = frame;
                const line_sharpen::BandPixels pixels{{g.width, g.height},
                                                      {result.edit.pixels.data(), g.stride},
                                                      {result.work.pixels.data(), g.stride}};
                for (int32_t begin = (g.height - 1) / rows * rows; begin >= 0; begin -= rows) {
                    line_sharpen::filter_band(settings, pixels,
                                              {begin, std::min(begin + rows, g.height)},
                                              scratch.data());
                }
                ASSERT_EQ(result.work, expected);
            }
        }
    }
}

}  // namespace
