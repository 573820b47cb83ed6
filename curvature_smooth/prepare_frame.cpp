/*
 * Copies pixels from edit_frame into work_frame with OpenMP, either the whole frame or only its
 * one-pixel border. Rows lie buffer_width pixels apart, but each row copy moves only width pixels.
 * Every parallel worker writes a disjoint set of pixels.
 */
#include "curvature_smooth/prepare_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace curvature_smooth {
namespace {

// A frame with zero or negative width or height is left untouched by both prepare functions.
bool has_pixels(const FrameInfo& frame) {
    return frame.width > 0 && frame.height > 0;
}

// The row is widened to ptrdiff_t before the multiply, so row * buffer_width cannot overflow 32
// bits on tall frames.
std::ptrdiff_t pixel_index(const FrameInfo& frame, int32_t row, int32_t column) {
    return static_cast<std::ptrdiff_t>(row) * frame.buffer_width + column;
}

void copy_row(const FrameInfo& frame, int32_t row) {
    const std::ptrdiff_t start = pixel_index(frame, row, 0);
    std::memcpy(frame.work_frame + start, frame.edit_frame + start,
                static_cast<std::size_t>(frame.width) * sizeof(PixelYC));
}

void copy_pixel(const FrameInfo& frame, int32_t row, int32_t column) {
    const std::ptrdiff_t i = pixel_index(frame, row, column);
    frame.work_frame[i] = frame.edit_frame[i];
}

// Covers only rows 1 .. height - 2, because rows 0 and height - 1 are copied whole by the other
// sections. With width 1, both calls copy the same pixel in the same iteration.
void copy_side_columns(const FrameInfo& frame) {
    const int32_t last_row = frame.height - 2;
    const int32_t last_column = frame.width - 1;
#pragma omp parallel for schedule(static)
    for (int32_t row = 1; row <= last_row; ++row) {
        copy_pixel(frame, row, 0);
        copy_pixel(frame, row, last_column);
    }
}

}  // namespace

void prepare_luma_only(const FrameInfo& frame) {
    if (!has_pixels(frame)) {
        return;
    }
    const int32_t height = frame.height;
#pragma omp parallel for schedule(static)
    for (int32_t row = 0; row < height; ++row) {
        copy_row(frame, row);
    }
}

void prepare_borders(const FrameInfo& frame) {
    if (!has_pixels(frame)) {
        return;
    }
    // The three sections write disjoint pixels; with a single row the first
    // section alone copies it, so no two workers write the same pixels.
#pragma omp parallel sections
    {
#pragma omp section
        copy_row(frame, 0);
#pragma omp section
        // A one-row frame has no separate last row; row 0 already covers it.
        if (frame.height > 1) {
            copy_row(frame, frame.height - 1);
        }
#pragma omp section
        // Two rows have no inner rows, so there are no side columns to copy.
        if (frame.height > 2) {
            copy_side_columns(frame);
        }
    }
}

}  // namespace curvature_smooth
