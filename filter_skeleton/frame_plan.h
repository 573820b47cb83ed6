// SPDX-License-Identifier: GPL-2.0-or-later
// A frame's passes as the bands and phases of one job on the workers. The
// plug-in's callback runs the plan alone; a host that converts its frames
// (the frei0r effect) runs its conversion of each band before the passes
// and its conversion back after them in the same job, so that a frame costs
// one job, not three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "filter_skeleton/frame_call.h"
#include "frame_driver/row_bands.h"
#include "host_interface/filter_plugin.h"

namespace filter_skeleton {

// A host's conversion of `count` pixels of its frame, from column `first`
// of row `row` on, into `to`.
using RowConversion = std::function<void(int32_t row, int32_t first, int32_t count, PixelYC* to)>;

// The passes of a plan reading the host's frame in place of edit_frame:
// pass(call, convert) runs band call.band of phase call.phase (of
// `phases`, which start as the plan's do), its first phase reading the
// frame's rows through `convert`; the result ends in `result`. No pass
// when the plan cannot.
struct FromHostFrame {
    int phases = 0;
    ResultBuffer result = ResultBuffer::edit_frame;
    std::function<void(const frame_driver::BandCall&, const RowConversion&)> pass;
};

// The passes of one frame with an interior: `phases` phases over `bands`
// bands of the frame's rows (frame_driver's cut of rows 0 .. height - 1);
// pass(call) runs band call.band of phase call.phase. A phase starts when
// every band of the one before has finished, unless `neighbour_phases`
// says otherwise. A band writes only its own rows. What the passes need
// beyond the frame (scratch) lives as long as `pass`, which may run frame
// after frame on the same two buffers.
//
// `neighbour_phases`: band k of phase p starts as soon as bands k - 1 .. k + 1
// of phase p - 1 have finished, in the plan's phases and in from_host's
// alike. A plan may say so only when a band of any phase reads, of the rows
// that other bands write in any phase, only rows of its two neighbouring
// bands: then all it reads was written before it starts, and nothing it
// writes is still to be read by a band that has not finished (every band
// of an earlier phase that reads its rows is a neighbour, and the
// neighbours' own waits cover the phases before theirs).
//
// A plan of one phase may also run a band on a copy of the rows it reads,
// which a host that converts its frames makes band by band inside the job:
// input_rows(rows) are the rows of edit_frame that band `rows` reads, and
// pass_on(call, edit) runs the band reading `edit` in their place (edit.row(r)
// is valid for r in input_rows(call.rows)). Empty when the plan cannot.
//
// A plan may also read the host's own frame through a conversion of its
// rows, a few pixels at a time as its first phase goes (from_host), so that
// no whole frame is converted into edit_frame only to be read again.
struct FramePlan {
    int bands = 1;
    int phases = 0;
    bool neighbour_phases = false;
    std::function<void(const frame_driver::BandCall&)> pass;
    std::function<frame_driver::RowBand(frame_driver::RowBand)> input_rows = {};
    std::function<void(const frame_driver::BandCall&, PixelRows)> pass_on = {};
    FromHostFrame from_host = {};
};

// What a filter makes of one frame for the settings in the host's record
// (filter_declaration.h): where its result ends, and the plan of its
// passes; no plan when the frame is below the filter's smallest, when there
// is nothing to do, or when memory is short.
struct FrameWork {
    ResultBuffer result = ResultBuffer::edit_frame;
    std::optional<FramePlan> plan;
};

// Runs `plan` as one job.
void run_plan(int32_t height, const FramePlan& plan);

// A host's conversion of the frame's rows `rows` into `to` (to.row(r) for r
// in rows), and of the result's rows back.
using ConversionIn = std::function<void(frame_driver::RowBand rows, PixelRows to)>;
using ConversionOut = std::function<void(frame_driver::RowBand rows)>;

// Whether run_with_band_copies can run `plan`.
inline bool runs_on_band_copies(const FramePlan& plan) {
    return plan.phases == 1 && plan.input_rows && plan.pass_on;
}

// Pixels of the band copies a job of `plan` on the calling thread needs
// (frame_driver::band_workers of them, one a thread) for frames `width`
// pixels wide and `height` rows high.
std::size_t band_copies_pixels(const FramePlan& plan, FrameSize size);

// Runs `plan` (runs_on_band_copies) as one job of one phase: each band
// converts the rows it reads into its thread's copy in `copies`
// (band_copies_pixels), runs on them, and converts its own rows of the
// result back. The frame's rows are read by several bands, and the result's
// written by one, at any time: the host's frames in and out must not be
// the same memory.
void run_with_band_copies(FrameSize size, const FramePlan& plan, PixelYC* copies,
                          const ConversionIn& in, const ConversionOut& out);

// Runs plan.from_host (a pass) as one job: its phases, each band converting
// its own rows of the result back right after its last phase. The first
// phase reads the host's frame around each band while other bands write
// their rows of the result: the host's frames in and out must not be the
// same memory.
void run_from_host(FrameSize size, const FramePlan& plan, const RowConversion& in,
                   const ConversionOut& out);

// Runs one job over the frame's rows: before(rows) on every band, then the
// plan's passes (when there is a plan), then after(rows) on every band,
// each band's right after its last pass (or its before(), with no plan):
// the passes of every band write only the band's own rows. The bands are
// the plan's, or enough for a conversion of the frame's pixels. before()
// and after() read and write only their band's rows, so the job keeps the
// plan's neighbour_phases.
void run_with_conversions(FrameSize size, const FramePlan* plan,
                          const std::function<void(frame_driver::RowBand)>& before,
                          const std::function<void(frame_driver::RowBand)>& after);

}  // namespace filter_skeleton
