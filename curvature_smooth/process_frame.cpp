#include "curvature_smooth/process_frame.h"

#include <utility>

#include "curvature_smooth/prepare_frame.h"
#include "curvature_smooth/row_workers.h"
#include "curvature_smooth/smooth_row.h"

namespace curvature_smooth {
namespace {

int mode_index(int32_t mode) {
    if (mode == 0 || mode == 1) {
        return mode;
    }
    return 2;
}

bool has_interior(const FrameInfo& frame) {
    return frame.width > 2 && frame.height > 2;
}

// Pass k reads edit_frame and writes work_frame when k is even, the reverse
// when k is odd; the record itself is not touched here.
void run_passes(const FrameInfo& frame, SegmentKernel kernel, int workers, int32_t iterations,
                double coefficient) {
    const int32_t last_column = frame.width - 1;
    for (int32_t pass = 0; pass < iterations; ++pass) {
        const bool even = pass % 2 == 0;
        PixelYC* dst = even ? frame.work_frame : frame.edit_frame;
        const PixelYC* src = even ? frame.edit_frame : frame.work_frame;
        for (int32_t row = 1; row + 1 < frame.height; ++row) {
            smooth_row(kernel, workers, row * frame.buffer_width, dst, src, last_column,
                       frame.buffer_width, coefficient);
        }
    }
}

}  // namespace

SmoothSettings read_settings(const FilterTable& filter) {
    return SmoothSettings{
        filter.track_values[0],
        static_cast<double>(filter.track_values[1]) / 100.0,
        filter.track_values[2],
        filter.check_values[0] != 0,
    };
}

SegmentKernel choose_segment_kernel(const SegmentKernels& kernels, const SmoothSettings& settings) {
    const int mode = mode_index(settings.mode);
    return settings.luma_only ? kernels.luma[mode] : kernels.full[mode];
}

int frame_row_workers(const FrameInfo& frame, const SmoothSettings& settings) {
    return row_worker_count(frame.width - 2, settings.luma_only);
}

void smooth_frame(FrameInfo& frame, const SmoothSettings& settings, const SegmentKernels& kernels,
                  int row_workers) {
    // Below one pass nothing runs, and exchanging the buffers would hand the
    // host a work_frame that no pass has written.
    if (settings.iterations < 1) {
        return;
    }
    if (settings.luma_only) {
        prepare_luma_only(frame);
    } else {
        prepare_borders(frame);
    }
    // Without an interior no pass writes anything; skipping the loop keeps a
    // huge pass count from spinning through empty passes.
    if (has_interior(frame)) {
        run_passes(frame, choose_segment_kernel(kernels, settings), row_workers,
                   settings.iterations, settings.coefficient);
    }
    if (settings.iterations % 2 != 0) {
        std::swap(frame.edit_frame, frame.work_frame);
    }
}

FILTER_PLUGIN_ENTRY int32_t process_frame(FilterTable* filter, FrameInfo* frame) {
    const SmoothSettings settings = read_settings(*filter);
    smooth_frame(*frame, settings, select_segment_kernels(), frame_row_workers(*frame, settings));
    return 1;
}

}  // namespace curvature_smooth
