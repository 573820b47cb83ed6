// The process callback of the curvature smoother and the pieces it is made of.
#pragma once

#include <cstdint>

#include "curvature_smooth/segment_kernels.h"
#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// One call's settings, read afresh from the host's filter record.
struct SmoothSettings {
    int32_t iterations;  // passes; none below 1
    double coefficient;  // track value / 100.0
    int32_t mode;        // 0 and 1 select their stencils, anything else mode 2
    bool luma_only;      // Y only, or Y, Cb and Cr
};

SmoothSettings read_settings(const FilterTable& filter);

// Runs the passes with `kernels` on `workers` threads (each a contiguous band
// of rows) and leaves the result in frame.edit_frame, exchanging the two
// buffer pointers when the pass count is odd. Allocates nothing: the buffer
// that does not hold the result serves as scratch.
void smooth_frame(FrameInfo& frame, const SmoothSettings& settings, const SegmentKernels& kernels,
                  int workers);

// The number of workers for `frame` under `settings`: as many as the work
// pays for, at most the OpenMP limit of the calling thread.
int frame_workers(const FrameInfo& frame, const SmoothSettings& settings);

// The host's callback: smooths the frame with the fastest kernels this CPU
// runs. Always returns 1.
FILTER_PLUGIN_ENTRY int32_t process_frame(FilterTable* filter, FrameInfo* frame);

}  // namespace curvature_smooth
