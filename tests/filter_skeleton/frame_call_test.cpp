// SPDX-License-Identifier: GPL-2.0-or-later
// The frame call every filter makes: which frames reach the filter's passes,
// what happens to the others, when the buffer words trade places, and that
// nothing thrown reaches the host.
#include <cstdint>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "filter_skeleton/frame_call.h"
#include "tests/support/host_call.h"

namespace {

using filter_skeleton::FrameSize;
using filter_skeleton::ResultBuffer;
using test_support::PixelFrame;
using test_support::TestFrame;

// Numbers the input pixels in fill order, with Cb negated and Cr doubled, so any pixel that is
// moved or copied can be told apart from the others.
TestFrame numbered_frame(int32_t width, int32_t height, int32_t stride) {
    TestFrame frame(width, height, stride);
    int16_t n = 0;
    frame.fill_input([&](int32_t, int32_t) {
        ++n;
        return PixelYC{n, static_cast<int16_t>(-n), static_cast<int16_t>(2 * n)};
    });
    return frame;
}

// A filter that reads a pixel's eight neighbours declares {3, 3}; one that
// reads each pixel alone {1, 1}, and a 5x2 frame reaches its passes.
TEST(FilterFrame, OnlyFramesOfTheSmallestSizeReachThePasses) {
    // Each row gives a frame size, the smallest size the filter declares, and whether the passes
    // should run. A zero or negative side never runs, even when the declared smallest size is 0x0.
    const struct {
        int32_t width, height;
        FrameSize smallest;
        bool interior;
    } cases[] = {{3, 3, {3, 3}, true},   {40, 3, {3, 3}, true},  {3, 40, {3, 3}, true},
                 {2, 40, {3, 3}, false}, {40, 2, {3, 3}, false}, {1, 1, {3, 3}, false},
                 {0, 5, {3, 3}, false},  {5, 0, {3, 3}, false},  {-4, 5, {3, 3}, false},
                 {5, -4, {3, 3}, false}, {5, 2, {1, 1}, true},   {1, 1, {1, 1}, true},
                 {0, 5, {1, 1}, false},  {5, 0, {0, 0}, false},  {4, 9, {5, 1}, false}};
    for (const auto& c : cases) {
        for (ResultBuffer result : {ResultBuffer::edit_frame, ResultBuffer::work_frame}) {
            SCOPED_TRACE(testing::Message()
                         << c.width << "x" << c.height << " (smallest " << c.smallest.width << "x"
                         << c.smallest.height << "), result in "
                         << (result == ResultBuffer::work_frame ? "work" : "edit"));
            // A stride two past the width leaves padding in each row, so copies that spill past
            // the visible pixels are caught. Sizes that are not positive get a stride of 2.
            TestFrame frame = numbered_frame(c.width, c.height, (c.width > 0 ? c.width : 0) + 2);
            const TestFrame before = frame;
            FrameInfo info = frame.info();
            bool called = false;
            // Starts at -1 so that a call that never reports a size cannot pass the size checks.
            FrameSize seen{-1, -1};
            EXPECT_TRUE(
                filter_skeleton::filter_frame(info, c.smallest, result, [&](FrameSize size) {
                    called = true;
                    seen = size;
                    return true;
                }));
            EXPECT_EQ(called, c.interior);
            if (called) {
                EXPECT_EQ(seen.width, c.width);
                EXPECT_EQ(seen.height, c.height);
                // The passes here leave the work buffer alone, so any change to it would have come
                // from filter_frame.
                EXPECT_EQ(frame.work, before.work);
            } else if (result == ResultBuffer::work_frame && c.width > 0 && c.height > 0) {
                // The visible pixels copied, the padding of the work buffer kept.
                PixelFrame expected = before.work;
                // Only the visible pixels move from edit to work. The padding keeps its old
                // content.
                for (int32_t r = 0; r < c.height; ++r)
                    for (int32_t col = 0; col < c.width; ++col)
                        expected.at(r, col) = before.edit.at(r, col);
                EXPECT_EQ(frame.work, expected);
            } else {
                EXPECT_EQ(frame.work, before.work);
            }
            EXPECT_EQ(frame.edit, before.edit);
            // The words trade places whenever the result is in the work frame, whether or not the
            // passes ran.
            const bool exchanged = result == ResultBuffer::work_frame;
            EXPECT_EQ(info.edit_frame,
                      exchanged ? frame.work.pixels.data() : frame.edit.pixels.data());
            EXPECT_EQ(info.work_frame,
                      exchanged ? frame.edit.pixels.data() : frame.work.pixels.data());
        }
    }
}

// When the passes report failure, filter_frame returns false and leaves both words as they were,
// even though the result was meant for the work frame.
TEST(FilterFrame, PassesThatCannotRunLeaveBothWordsAsTheyWere) {
    TestFrame frame = numbered_frame(8, 6, 9);
    FrameInfo info = frame.info();
    const FrameInfo before = info;
    EXPECT_FALSE(filter_skeleton::filter_frame(info, {3, 3}, ResultBuffer::work_frame,
                                               [](FrameSize) { return false; }));
    EXPECT_EQ(info.edit_frame, before.edit_frame);
    EXPECT_EQ(info.work_frame, before.work_frame);
}

// Whatever the settings or the passes throw stays inside the plug-in: the
// host is told 1 and finds its frame as it gave it.
TEST(ProcessCall, NothingThrownReachesTheHost) {
    TestFrame frame = numbered_frame(8, 6, 9);
    const TestFrame before = frame;
    FrameInfo info = frame.info();
    const FilterTable record{};
    auto derive = [](const FilterTable&) { return 7; };
    auto derive_throwing = [](const FilterTable&) -> int { throw std::runtime_error("settings"); };
    auto filter_throwing = [](int, FrameInfo&) { throw std::bad_alloc(); };
    auto filter_throwing_int = [](int, FrameInfo&) { throw 42; };
    // A std::exception and a thrown int are each caught, and the host is still given 1.
    EXPECT_EQ(filter_skeleton::process_call(&record, &info, derive, filter_throwing), 1);
    EXPECT_EQ(filter_skeleton::process_call(&record, &info, derive, filter_throwing_int), 1);
    // When the settings throw, the filter is never reached.
    EXPECT_EQ(filter_skeleton::process_call(&record, &info, derive_throwing,
                                            [](int, FrameInfo&) { FAIL() << "filtered"; }),
              1);
    // After all three failures, neither the words nor the pixels have moved.
    EXPECT_EQ(info.edit_frame, frame.edit.pixels.data());
    EXPECT_EQ(info.work_frame, frame.work.pixels.data());
    EXPECT_EQ(frame.edit, before.edit);
    EXPECT_EQ(frame.work, before.work);
    int seen = 0;
    // The value returned from the settings reaches the filter, and the call returns 1 when it
    // succeeds as well.
    EXPECT_EQ(filter_skeleton::process_call(&record, &info, derive,
                                            [&](int settings, FrameInfo&) { seen = settings; }),
              1);
    EXPECT_EQ(seen, 7);
}

}  // namespace
