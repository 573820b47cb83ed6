// SPDX-License-Identifier: GPL-2.0-or-later
// A frame's passes as the bands and phases of one job on the workers. The
// plug-in's callback runs the plan alone; a host that converts its frames
// (the frei0r effect) runs its conversion of each band before the passes
// and its conversion back after them in the same job, so that a frame costs
// one job, not three.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "filter_skeleton/frame_call.h"
#include "frame_driver/row_bands.h"
#include "host_interface/filter_plugin.h"

namespace filter_skeleton {

// The passes of one frame with an interior: `phases` phases over `bands`
// bands of the frame's rows (frame_driver's cut of rows 0 .. height - 1);
// pass(call) runs band call.band of phase call.phase. A phase starts when
// every band of the one before has finished. A band writes only its own
// rows. What the passes need beyond the frame (scratch) lives as long as
// `pass`, which may run frame after frame on the same two buffers.
struct FramePlan {
    int bands = 1;
    int phases = 0;
    std::function<void(const frame_driver::BandCall&)> pass;
};

// What a filter makes of one frame for the settings in the host's record:
// where its result ends, and the plan of its passes; no plan when the frame
// has no interior or nothing to do, or when memory is short (`runnable`
// false: then nothing may be written).
struct FrameWork {
    ResultBuffer result = ResultBuffer::edit_frame;
    std::optional<FramePlan> plan;
    bool runnable = true;
};

// Defined by each filter beside its table: the frame work for `record`'s
// settings on `frame`, whose buffers the plan reads and writes.
FrameWork frame_work(const FilterTable& record, const FrameInfo& frame);

// Runs `plan` as one job.
void run_plan(int32_t height, const FramePlan& plan);

// Runs one job over the frame's rows: before(rows) on every band, then the
// plan's passes (when there is a plan), then after(rows) on every band,
// each band's right after its last pass (or its before(), with no plan):
// the passes of every band write only the band's own rows. The bands are
// the plan's, or enough for a conversion of the frame's pixels.
void run_with_conversions(FrameSize size, const FramePlan* plan,
                          const std::function<void(frame_driver::RowBand)>& before,
                          const std::function<void(frame_driver::RowBand)>& after);

}  // namespace filter_skeleton
