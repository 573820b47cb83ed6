// SPDX-License-Identifier: GPL-2.0-or-later
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "host_interface/process_call.h"
#include "line_sharpen/declaration.h"
#include "line_sharpen/filter_band.h"
#include "line_sharpen/process_frame.h"
#include "tests/line_sharpen/line_frames.h"

namespace {

using line_sharpen_test::edit_guard;
using line_sharpen_test::TestFrame;
using line_sharpen_test::ThreadCount;
using line_sharpen_test::work_guard;
using Tracks = std::array<int32_t, 6>;

constexpr Tracks default_tracks = {160, 60, 10, 64, 128, 0};
constexpr PixelYC highlight{3200, 3200, 3200};

// A buffer of the frame's geometry as the fixture made it.
test_support::PixelFrame untouched(const TestFrame& frame, PixelYC guard) {
    return test_support::PixelFrame(frame.width, frame.height, frame.buffer_width, guard);
}

// Calls the callback as the host does (test_support::HostCall) and checks
// what every call of this filter promises besides: the two buffer words
// exchanged and the input pixels untouched. The result is then in frame.work.
void filter_as_host(TestFrame& frame, Tracks tracks, int32_t check) {
    const test_support::HostCall call(&filter_skeleton::process_frame<line_sharpen::declaration>,
                                      filter_skeleton::declared_table<line_sharpen::declaration>,
                                      frame, {tracks.begin(), tracks.end()}, {check});
    EXPECT_EQ(call.buffers, host_interface::BufferWords::exchanged);
    EXPECT_EQ(call.frame.edit, frame.edit);
    frame = call.frame;
}

// Bright grey frame with a one-pixel dark vertical line in column 5.
void fill_with_vertical_line(TestFrame& frame) {
    frame.fill_input([](int32_t, int32_t c) {
        return c == 5 ? PixelYC{500, 20, -20} : PixelYC{3000, 100, -100};
    });
}

// The line is detected in rows 1..6 of the 10x8 frame; cleanup turns it into
// the block rows 0..6, columns 3..5 (each flag takes the block to its lower
// right), and the last row is never marked.
bool in_cleaned_line(int32_t r, int32_t c) {
    return r <= 6 && c >= 3 && c <= 5;
}

TEST(ProcessFrame, AdjustmentModePaintsTheCleanedLine) {
    for (int32_t check : {1, 2, -1}) {
        SCOPED_TRACE(check);
        TestFrame frame(10, 8);
        fill_with_vertical_line(frame);
        filter_as_host(frame, default_tracks, check);
        for (int32_t r = 0; r < 8; ++r) {
            for (int32_t c = 0; c < 10; ++c) {
                EXPECT_EQ(frame.out(r, c), in_cleaned_line(r, c) ? highlight : frame.in(r, c))
                    << r << "," << c;
            }
        }
    }
}

TEST(ProcessFrame, SharpeningUsesTheGainAndOffsetTracks) {
    // With both gains 0 every marked pixel moves by the offset alone.
    TestFrame frame(10, 8);
    fill_with_vertical_line(frame);
    filter_as_host(frame, {160, 60, 10, 0, 0, -10}, 0);
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 10; ++c) {
            PixelYC expected = frame.in(r, c);
            if (in_cleaned_line(r, c)) {
                expected.y = static_cast<int16_t>(expected.y - 160);
            }
            EXPECT_EQ(frame.out(r, c), expected) << r << "," << c;
        }
    }

    // The dark line lies below its window mean and the grey beside it above:
    // track 4 pushes only the line down, track 3 only the grey up.
    TestFrame dark_gain(10, 8);
    fill_with_vertical_line(dark_gain);
    filter_as_host(dark_gain, {160, 60, 10, 0, 256, -10}, 0);
    TestFrame bright_gain(10, 8);
    fill_with_vertical_line(bright_gain);
    filter_as_host(bright_gain, {160, 60, 10, 256, 0, -10}, 0);
    for (int32_t r = 0; r <= 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_LT(dark_gain.out(r, 5).y, 340);
        EXPECT_EQ(dark_gain.out(r, 4).y, 2840);
        EXPECT_EQ(bright_gain.out(r, 5).y, 340);
        EXPECT_GT(bright_gain.out(r, 4).y, 2840);
    }
}

TEST(ProcessFrame, FramesTooSmallForLinesComeBackUnchanged) {
    const struct {
        int32_t width, height;
    } sizes[] = {{1, 1}, {9, 1}, {9, 2}, {1, 9}, {2, 9}, {2, 2}, {3, 3}};
    for (const auto& size : sizes) {
        for (int32_t check : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " check " << check);
            TestFrame frame(size.width, size.height);
            // Dark columns between bright ones would be lines in a larger frame.
            frame.fill_input([](int32_t, int32_t c) {
                return PixelYC{static_cast<int16_t>(c % 2 ? 0 : 4000), 0, 0};
            });
            filter_as_host(frame, default_tracks, check);
            EXPECT_EQ(frame.work, frame.edit);
        }
    }
}

TEST(ProcessFrame, EmptyOrNegativeSizesTouchNoPixel) {
    const struct {
        int32_t width, height;
    } sizes[] = {{0, 0},
                 {0, 5},
                 {5, 0},
                 {-3, 4},
                 {4, -3},
                 {-1, -1},
                 {std::numeric_limits<int32_t>::min(), 3}};
    for (const auto& size : sizes) {
        for (int32_t check : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " check " << check);
            TestFrame frame(size.width, size.height, 4);
            filter_as_host(frame, default_tracks, check);
            EXPECT_EQ(frame.edit, untouched(frame, edit_guard));
            EXPECT_EQ(frame.work, untouched(frame, work_guard));
        }
    }
}

TEST(ProcessFrame, PaddingBeyondTheWidthIsNeverTouched) {
    constexpr int32_t width = 12, height = 9, stride = 15;
    for (int32_t check : {0, 1}) {
        SCOPED_TRACE(check);
        TestFrame compact(width, height);
        line_sharpen_test::fill_with_strokes(compact, 11);
        filter_as_host(compact, default_tracks, check);

        TestFrame padded(width, height, stride);
        line_sharpen_test::fill_with_strokes(padded, 11);
        filter_as_host(padded, default_tracks, check);

        for (int32_t r = 0; r < height; ++r) {
            for (int32_t c = 0; c < width; ++c) {
                EXPECT_EQ(padded.out(r, c), compact.out(r, c)) << r << "," << c;
            }
            for (int32_t c = width; c < stride; ++c) {
                EXPECT_EQ(padded.in(r, c), edit_guard);
                EXPECT_EQ(padded.out(r, c), work_guard);
            }
        }
        EXPECT_NE(compact.work, compact.edit) << "the frame should have line pixels";
    }
}

TEST(ProcessFrame, SameResultForAnyWorkerCount) {
    constexpr int32_t width = 4001, height = 61;
    for (int32_t check : {0, 1}) {
        SCOPED_TRACE(check);
        TestFrame reference(width, height);
        line_sharpen_test::fill_with_strokes(reference, 5);
        {
            ThreadCount one(1);
            filter_as_host(reference, default_tracks, check);
        }
        EXPECT_NE(reference.work, reference.edit) << "the frame should have line pixels";
        for (int threads : {2, 3, 8, 13}) {
            SCOPED_TRACE(threads);
            ThreadCount scope(threads);
            TestFrame frame(width, height);
            line_sharpen_test::fill_with_strokes(frame, 5);
            filter_as_host(frame, default_tracks, check);
            EXPECT_EQ(frame.work, reference.work);
        }
    }
}

TEST(ProcessFrame, ScratchTooLargeToAllocateLeavesTheFrameUnfiltered) {
    // The bands' rows would need tens of bytes per column of a (2^31 - 1)
    // pixel wide frame for each worker; the failure comes before any pixel is
    // read, so the small buffers behind the record are never reached.
    constexpr int32_t huge = std::numeric_limits<int32_t>::max();
    TestFrame frame(4, 4);
    FrameInfo info = frame.info();
    info.width = huge;
    info.height = huge;
    info.buffer_width = huge;
    const FrameInfo before = info;
    Tracks tracks = default_tracks;
    int32_t check = 0;
    FilterTable record = line_sharpen_test::host_record(tracks.data(), &check);

    EXPECT_EQ(filter_skeleton::process_frame<line_sharpen::declaration>(&record, &info), 1);
    EXPECT_EQ(info.edit_frame, before.edit_frame);
    EXPECT_EQ(info.work_frame, before.work_frame);
    EXPECT_EQ(frame.edit, untouched(frame, edit_guard));
    EXPECT_EQ(frame.work, untouched(frame, work_guard));
}

TEST(ProcessFrame, FailedScratchLeavesBothBuffersAsTheyWere) {
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        ThreadCount scope(threads);
        int calls = 0;
        const line_sharpen::ScratchAllocator allocate = [&](std::size_t) {
            ++calls;
            return std::unique_ptr<uint8_t[]>();
        };
        TestFrame frame(500, 400);
        line_sharpen_test::fill_with_strokes(frame, 9);
        const test_support::PixelFrame input = frame.edit;
        FrameInfo info = frame.info();
        const FrameInfo before = info;
        int32_t check = 0;
        Tracks tracks = default_tracks;
        const FilterTable record = line_sharpen_test::host_record(tracks.data(), &check);

        EXPECT_FALSE(
            line_sharpen::filter_frame(line_sharpen::derive_settings(record), info, allocate));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(info.edit_frame, before.edit_frame);
        EXPECT_EQ(info.work_frame, before.work_frame);
        EXPECT_EQ(frame.edit, input);
        EXPECT_EQ(frame.work, untouched(frame, work_guard));
    }
}

// A band reads no row of the source outside band_source_rows: run on a copy
// of exactly those rows (a read beyond it leaves the allocation, which the
// sanitizer build reports, or reads other pixels), every band of every cut,
// in both modes, writes what the whole frame gives.
TEST(FilterBand, ReadsOnlyItsSourceRows) {
    constexpr int32_t width = 23;
    for (int32_t height : {3, 4, 5, 9, 17}) {
        for (const bool adjust_mode : {false, true}) {
            SCOPED_TRACE(testing::Message() << "height " << height << ", mode " << adjust_mode);
            const line_sharpen::Settings settings{{2560, 960, 160}, {0, 128, 64}, adjust_mode};
            TestFrame whole(width, height);
            line_sharpen_test::fill_with_strokes(whole, 9);
            FrameInfo info = whole.info();
            ASSERT_TRUE(line_sharpen::filter_frame(settings, info));
            std::vector<uint8_t> scratch(*line_sharpen::band_scratch_bytes(width));
            for (int bands = 1; bands <= height; ++bands) {
                TestFrame banded(width, height);
                for (int band = 0; band < bands; ++band) {
                    const frame_driver::RowBand rows =
                        frame_driver::row_band(0, height, band, bands);
                    const frame_driver::RowBand read = line_sharpen::band_source_rows(rows, height);
                    std::vector<PixelYC> copy;
                    for (int32_t r = read.begin; r < read.end; ++r) {
                        copy.insert(copy.end(), &whole.in(r, 0), &whole.in(r, 0) + width);
                    }
                    const line_sharpen::BandPixels pixels{
                        {width, height},
                        {copy.data() - static_cast<std::ptrdiff_t>(read.begin) * width, width},
                        {banded.work.pixels.data(), width}};
                    line_sharpen::filter_band(settings, pixels, rows, scratch.data());
                }
                EXPECT_EQ(banded.work, whole.work) << bands << " bands";
            }
        }
    }
}

// The bands' scratch is the only memory a frame takes: one block of a few
// rows per worker, less than the one byte per pixel of a full mask.
TEST(FrameMemory, OneScratchBlockOfAFewRowsPerWorker) {
    const struct {
        int32_t width, height, stride;
    } sizes[] = {{1920, 1080, 1920}, {301, 500, 305}, {40, 3000, 40}};
    for (const auto& g : sizes) {
        for (int threads : {1, 8, 13}) {
            SCOPED_TRACE(testing::Message()
                         << g.width << "x" << g.height << ", " << threads << " threads");
            ThreadCount scope(threads);
            std::vector<std::size_t> requests;
            const line_sharpen::ScratchAllocator counting = [&](std::size_t count) {
                requests.push_back(count);
                return line_sharpen::allocate_scratch(count);
            };
            TestFrame frame(g.width, g.height, g.stride);
            line_sharpen_test::fill_with_strokes(frame, 3);
            FrameInfo info = frame.info();
            ASSERT_TRUE(line_sharpen::filter_frame(
                line_sharpen::Settings{{2560, 960, 160}, {0, 128, 64}, false}, info, counting));
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0] % *line_sharpen::band_scratch_bytes(g.width), 0u);
            EXPECT_LE(requests[0], *line_sharpen::band_scratch_bytes(g.width) *
                                       static_cast<std::size_t>(threads));
            EXPECT_LT(requests[0],
                      static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
        }
    }
}

}  // namespace
