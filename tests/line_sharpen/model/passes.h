// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/row_kernels.h"
#include "line_sharpen/settings.h"
#include "tests/line_sharpen/model/line_mask.h"

// The whole-frame model of the line sharpener: the three passes one row at a
// time on the calling thread over a whole-frame mask, built on a table of
// row kernels (this process's choice unless told). The plug-in runs the
// kernels through its band walk alone; the tests check each pass on its own
// through these, and with scalar_row_kernels they are the plain model of the
// whole filter. The benchmarks time them.
namespace line_sharpen {

// Raises the mask flags of the line pixels in columns 1..width-2 of `row`
// (1 <= row <= height-2), reading edit_frame only.
void detect_row(int32_t row, LineMask& mask, int32_t width, const DetectionThresholds& thresholds,
                const FrameInfo& frame, const RowKernels& kernels = process_row_kernels());

// The rows of the mask as detection left them that one centre row counts.
struct SnapshotRows {
    const uint8_t* above;
    const uint8_t* centre;
    const uint8_t* below;
};

// Rewrites the flags of centre row `row` and the row above it from the
// snapshot, leaving them as the sequential visit of that row's centres would.
// The snapshot rows must not alias the two mask rows written.
void cleanup_row(int32_t row, int32_t last_column, const SnapshotRows& snapshot, LineMask& mask,
                 const RowKernels& kernels = process_row_kernels());

// Drops isolated marks and turns close marks into patches. Only the two
// snapshot rows still needed are kept (2 × columns bytes): the rows below the
// current centre row are unchanged in the mask itself. Returns false, with
// the mask unchanged, when the snapshot cannot be allocated.
bool cleanup_mask(LineMask& mask, const ScratchAllocator& allocate = allocate_scratch,
                  const RowKernels& kernels = process_row_kernels());

// Writes row `row` of work_frame: a copy of edit_frame with the marked pixels
// pushed away from their 5x5 mean and shifted by the offset.
void sharpen_row(int32_t row, const LineMask& mask, int32_t height, int32_t width,
                 const SharpenGains& gains, const FrameInfo& frame,
                 const RowKernels& kernels = process_row_kernels());

// Adjustment mode: writes work_frame as a copy of edit_frame with every
// marked pixel painted in the highlight.
void paint_adjust(const LineMask& mask, int32_t height, int32_t width, const FrameInfo& frame,
                  const RowKernels& kernels = process_row_kernels());

}  // namespace line_sharpen
