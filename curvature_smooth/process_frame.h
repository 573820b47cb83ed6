// SPDX-License-Identifier: GPL-2.0-or-later
// The process callback of the curvature smoother and the pieces it is made of.
#pragma once

#include <cstdint>
#include <optional>

#include "curvature_smooth/segment_kernels.h"
#include "curvature_smooth/settings.h"
#include "filter_skeleton/frame_plan.h"
#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// Runs the passes over `bands` bands of rows (frame_driver's schedule) and
// exchanges the two buffer pointers when the pass count is odd, so that the
// result is where the host expects it. Allocates nothing: the buffer that
// does not hold the result serves as scratch. The segment kernels are this
// process's choice, or `kernels`.
void filter_frame(const Settings& settings, FrameInfo& frame);
void filter_frame(const Settings& settings, FrameInfo& frame, const SegmentKernels& kernels,
                  int bands);

// The passes of a frame with an interior as one job's plan of `bands`
// bands (by default, as many as frame_bands gives, on this process's
// kernels); empty when no pass runs.
std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame);
std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame,
                                                     const SegmentKernels& kernels, int bands);

// The number of bands for `frame` under `settings`: as many as the work
// pays for, at most two for each worker the calling thread may use.
int frame_bands(const FrameInfo& frame, const Settings& settings);

}  // namespace curvature_smooth
