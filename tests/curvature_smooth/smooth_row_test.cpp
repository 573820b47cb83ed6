/*
 * Checks the smoother's row layer: column_block must split a row's interior columns among workers,
 * and each smooth_row_luma/smooth_row_full instantiation must match model_pass from the frame
 * fixture on one row. Kernels take the row's start offset, destination, source, width - 1, buffer
 * width and coefficient. A hand-worked 3x3 neighbourhood pins the stored value per mode, full
 * kernels must keep Cb, Cr and Y independent, and frames with no interior column must stay
 * untouched.
 */
#include "curvature_smooth/smooth_row.h"

#include <gtest/gtest.h>

#include "curvature_smooth/row_workers.h"
#include "tests/curvature_smooth/frame_fixture.h"

namespace curvature_smooth {
namespace {

using testing::make_noise_frame;
using testing::model_pass;
using testing::TestFrame;

TEST(ColumnBlock, WorkersCoverEveryColumnOnceInNearlyEqualContiguousBlocks) {
    struct Case {
        int32_t columns;
        int workers;
    };
    // Case{1, 4} leaves some workers with empty blocks (begin == end), which the checks below
    // allow.
    for (const Case& c : {Case{1, 1}, Case{1, 4}, Case{7, 3}, Case{8, 8}, Case{59, 13}, Case{1918, 8}}) {
        SCOPED_TRACE(::testing::Message() << c.columns << " columns, " << c.workers << " workers");
        int32_t next = 1;
        int32_t smallest = c.columns;
        int32_t largest = 0;
        for (int w = 0; w < c.workers; ++w) {
            const ColumnBlock b = column_block(1, c.columns, w, c.workers);
            EXPECT_EQ(b.begin, next);
            EXPECT_LE(b.begin, b.end);
            smallest = std::min(smallest, b.end - b.begin);
            largest = std::max(largest, b.end - b.begin);
            // Each block must start where the previous one ended, so the columns 1 .. columns are
            // covered with no gap or overlap.
            next = b.end;
        }
        EXPECT_EQ(next, 1 + c.columns);
        // Sizes differ by at most one: 7 columns over 3 workers gives blocks of 2 and 3 only.
        EXPECT_LE(largest - smallest, 1);
    }
}

using RowKernel = void (*)(int32_t, PixelYC*, const PixelYC*, int32_t, int32_t, double);

struct KernelCase {
    const char* name;
    RowKernel kernel;
    int mode;
    bool luma_only;
};

const KernelCase row_kernels[] = {
    {"luma mode 0", smooth_row_luma<0>, 0, true}, {"luma mode 1", smooth_row_luma<1>, 1, true},
    {"luma mode 2", smooth_row_luma<2>, 2, true}, {"full mode 0", smooth_row_full<0>, 0, false},
    {"full mode 1", smooth_row_full<1>, 1, false}, {"full mode 2", smooth_row_full<2>, 2, false},
};

// Each kernel updates exactly the interior columns of its row, with its own
// mode and planes; a stale destination shows anything it fails to write or
// writes where it must not.
TEST(SmoothRow, EachKernelWritesOnlyItsRowsInteriorWithItsModeAndPlanes) {
    const TestFrame src = make_noise_frame(23, 5, 27, 11);
    const TestFrame stale = make_noise_frame(23, 5, 27, 99);
    for (const KernelCase& k : row_kernels) {
        SCOPED_TRACE(k.name);
        TestFrame dst = stale;
        // Row 2 starts at 2 * buffer_width; passing width - 1 limits writes to columns 1 .. width
        // - 2, the range the loop below expects.
        k.kernel(2 * src.buffer_width, dst.pixels.data(), src.pixels.data(), src.width - 1, src.buffer_width, 0.37);

        const TestFrame model = model_pass(src, k.mode, k.luma_only, 0.37);
        TestFrame expected = stale;
        for (int32_t c = 1; c + 1 < src.width; ++c) {
            expected.at(2, c).y = model.at(2, c).y;
            // Luma kernels must leave the stale Cb and Cr of written pixels as they were.
            if (!k.luma_only) {
                expected.at(2, c) = model.at(2, c);
            }
        }
        EXPECT_EQ(dst, expected);
    }
}

TEST(SmoothRow, WorkedExampleInEachModeThroughTheRowKernels) {
    const int16_t ys[3][3] = {{200, 180, 100}, {210, 150, 120}, {260, 240, 130}};
    // Centre Y after one pass at coefficient 0.20, indexed by mode.
    const int16_t stored[3] = {158, 156, 159};
    TestFrame src(3, 3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            src.at(r, c) = {ys[r][c], ys[r][c], static_cast<int16_t>(-ys[r][c])};
        }
    }
    for (const KernelCase& k : row_kernels) {
        SCOPED_TRACE(k.name);
        TestFrame dst = src;
        // Row start 3 is the middle row of a 3-wide frame, so only pixel (1, 1) is interior.
        k.kernel(3, dst.pixels.data(), src.pixels.data(), 2, 3, 0.20);
        EXPECT_EQ(dst.at(1, 1).y, stored[k.mode]);
    }
}

// Planes never influence each other: only the plane that varies may move.
TEST(SmoothRow, FullKernelsKeepPlanesApart) {
    TestFrame src(3, 3, 3);
    const int16_t cb[3][3] = {{200, 180, 100}, {210, 150, 120}, {260, 240, 130}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            src.at(r, c) = {1000, cb[r][c], -300};
        }
    }
    // The Cb pattern equals the Y pattern of the worked example, so a full kernel must give Cb the
    // same per-mode values.
    const int16_t stored_cb[3] = {158, 156, 159};
    for (const KernelCase& k : row_kernels) {
        if (k.luma_only) {
            continue;
        }
        SCOPED_TRACE(k.name);
        TestFrame dst = src;
        k.kernel(3, dst.pixels.data(), src.pixels.data(), 2, 3, 0.20);
        EXPECT_EQ(dst.at(1, 1), (PixelYC{1000, stored_cb[k.mode], -300}));
    }
}

TEST(SmoothRow, FramesAtMostTwoPixelsWideAreNotWritten) {
    for (int32_t width : {0, 1, 2}) {
        const TestFrame src = make_noise_frame(width, 3, 4, 5);
        for (const KernelCase& k : row_kernels) {
            SCOPED_TRACE(::testing::Message() << k.name << ", width " << width);
            TestFrame dst = make_noise_frame(width, 3, 4, 6);
            const TestFrame before = dst;
            // Widths 0..2 have no interior column, so width - 1 (as low as -1) leaves an empty
            // range and dst must equal its copy.
            k.kernel(4, dst.pixels.data(), src.pixels.data(), width - 1, 4, 1.0);
            EXPECT_EQ(dst, before);
        }
    }
}

}  // namespace
}  // namespace curvature_smooth
