/*
 * Tests the two frame preparations, prepare_luma_only and prepare_borders: each must copy
 * edit_frame into work_frame, either the whole frame or only its one-pixel border, leave
 * edit_frame unchanged, and write nothing when the width or height is zero or negative.
 * expected_work builds the required work_frame from the fixture frames, and every case compares
 * whole pixel buffers, guard columns included.
 */
#include "curvature_smooth/prepare_frame.h"

#include <gtest/gtest.h>

#include "tests/curvature_smooth/frame_fixture.h"

namespace curvature_smooth {
namespace {

using testing::frame_info;
using testing::make_noise_frame;
using testing::TestFrame;

using Preparation = void (*)(const FrameInfo&);

// In a frame one pixel wide or tall, every pixel counts as border.
bool on_border(const TestFrame& f, int32_t r, int32_t c) {
    return r == 0 || r == f.height - 1 || c == 0 || c == f.width - 1;
}

// What work_frame must hold afterwards: the input wherever the preparation
// copies, its own earlier content (including the guard columns) elsewhere.
TestFrame expected_work(const TestFrame& edit, const TestFrame& work, bool whole_frame) {
    // Starting from work keeps its guard columns and untouched interior, so any write beyond the
    // copied pixels shows as a mismatch.
    TestFrame expected = work;
    for (int32_t r = 0; r < edit.height; ++r) {
        for (int32_t c = 0; c < edit.width; ++c) {
            if (whole_frame || on_border(edit, r, c)) {
                expected.at(r, c) = edit.at(r, c);
            }
        }
    }
    return expected;
}

struct Shape {
    int32_t width;
    int32_t height;
    int32_t buffer_width;
};

TEST(PrepareFrame, CopiesTheWholeFrameOrTheBorderAndNothingElse) {
    // Covers 1x1, single rows and columns, and strides wider than the row; {5, 1, 8}, for example,
    // leaves three guard pixels after the row.
    const Shape shapes[] = {{3, 3, 3}, {1, 1, 1}, {1, 5, 2}, {2, 4, 2}, {5, 1, 8}, {6, 2, 6},
                            {4, 7, 9}, {17, 13, 20}, {64, 3, 64}};
    struct Kind {
        const char* name;
        Preparation prepare;
        bool whole_frame;
    };
    const Kind kinds[] = {{"luma only", prepare_luma_only, true}, {"borders", prepare_borders, false}};
    for (const Shape& s : shapes) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(::testing::Message() << k.name << ", " << s.width << "x" << s.height << " stride "
                                              << s.buffer_width);
            TestFrame edit = make_noise_frame(s.width, s.height, s.buffer_width, 1);
            TestFrame work = make_noise_frame(s.width, s.height, s.buffer_width, 2);
            for (PixelYC& p : work.pixels) {
                if (p == testing::guard_pixel) {
                    p = {1, 2, 3};  // guards unlike edit_frame's, so a copy of them shows
                }
            }
            // Kept to prove afterwards that the preparation only reads edit_frame.
            const TestFrame input = edit;
            const TestFrame expected = expected_work(edit, work, k.whole_frame);
            const FrameInfo info = frame_info(edit, work);
            k.prepare(info);
            EXPECT_EQ(work, expected);
            EXPECT_EQ(edit, input);
        }
    }
}

TEST(PrepareFrame, FramesWithoutPixelsAreNotWritten) {
    for (Preparation prepare : {prepare_luma_only, prepare_borders}) {
        // Zero and negative sizes; for each, the preparation must leave work_frame exactly as it
        // was.
        for (const Shape& s : {Shape{0, 3, 4}, Shape{3, 0, 4}, Shape{-1, 3, 4}, Shape{3, -5, 4}}) {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
            TestFrame edit = make_noise_frame(4, 3, 4, 1);
            TestFrame work = make_noise_frame(4, 3, 4, 2);
            const TestFrame before = work;
            FrameInfo info = frame_info(edit, work);
            // Only the sizes change; the pointers still name real 4x3 buffers, so any write would
            // show in the comparison.
            info.width = s.width;
            info.height = s.height;
            prepare(info);
            EXPECT_EQ(work, before);
        }
    }
}

}  // namespace
}  // namespace curvature_smooth
