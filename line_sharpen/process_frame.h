// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "filter_skeleton/frame_plan.h"
#include "host_interface/filter_plugin.h"
#include "line_sharpen/row_kernels.h"
#include "line_sharpen/scratch_allocator.h"
#include "line_sharpen/settings.h"

namespace line_sharpen {

// Runs the passes over bands of rows, one job on the workers for the frame, and
// exchanges the buffers. Returns false, with the buffers neither written nor
// exchanged, when the bands' scratch cannot be allocated. The row kernels
// are this process's choice, or `kernels`.
bool filter_frame(const Settings& settings, FrameInfo& frame,
                  const ScratchAllocator& allocate = allocate_scratch);
bool filter_frame(const Settings& settings, FrameInfo& frame, const RowKernels& kernels,
                  const ScratchAllocator& allocate = allocate_scratch);

// The passes of a frame with an interior as one job's plan, reading
// edit_frame and writing work_frame; empty when the bands' scratch cannot
// be allocated. The row kernels are this process's choice, or `kernels`.
std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame);
std::optional<filter_skeleton::FramePlan> plan_frame(
    const Settings& settings, const FrameInfo& frame, const RowKernels& kernels,
    const ScratchAllocator& allocate = allocate_scratch);

}  // namespace line_sharpen
