#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/reference/line_mask.h"
#include "line_sharpen/settings.h"

// The three passes written the straight way, one pixel after another on the
// calling thread, following the visiting order literally. They are not part
// of the plug-in: the tests prove the fast passes equal to them and the
// benchmarks use them as the scalar baseline.
namespace line_sharpen::plain {

void detect_row(int32_t row, LineMask& mask, int32_t width, const DetectionThresholds& thresholds,
                const FrameInfo& frame);

// For each centre from left to right, its verdict is stored to columns c+1,
// c, c-1 of the row and then of the row above; later stores win.
void cleanup_row(int32_t row, int32_t last_column, const LineMask& snapshot, LineMask& mask);

// Takes a full snapshot; the mask stays unchanged when it cannot be had.
bool cleanup_mask(LineMask& mask);

void sharpen_row(int32_t row, const LineMask& mask, int32_t height, int32_t width,
                 const SharpenGains& gains, const FrameInfo& frame);

// Adjustment-mode painter.
void paint_adjust(const LineMask& mask, int32_t height, int32_t width, const FrameInfo& frame);

}  // namespace line_sharpen::plain
