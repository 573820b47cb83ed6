// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_skeleton/frame_call.h"
#include "filter_skeleton/filter_declaration.h"
#include "filter_skeleton/frame_plan.h"

#include <algorithm>
#include <cstring>

#include "frame_driver/row_bands.h"

namespace filter_skeleton {

namespace {

// A band copies at least this many pixels, so that a tiny frame stays on
// the calling thread.
constexpr int64_t min_pixels_per_band = 1 << 15;
constexpr int bands_per_worker = 4;

int conversion_bands(FrameSize size) {
    return frame_driver::band_count(size.height, size.width, min_pixels_per_band, bands_per_worker);
}

frame_driver::PhaseWaits phase_waits(const FramePlan& plan) {
    return plan.neighbour_phases ? frame_driver::PhaseWaits::neighbour_bands
                                 : frame_driver::PhaseWaits::whole_phase;
}

}  // namespace

void run_plan(int32_t height, const FramePlan& plan) {
    frame_driver::for_each_band_in_phases(0, height, plan.bands, plan.phases, plan.pass,
                                          phase_waits(plan));
}

void run_with_conversions(FrameSize size, const FramePlan* plan,
                          const std::function<void(frame_driver::RowBand)>& before,
                          const std::function<void(frame_driver::RowBand)>& after) {
    const int passes = plan != nullptr ? plan->phases : 0;
    const int bands = plan != nullptr ? plan->bands : conversion_bands(size);
    // A band of the last pass writes only its own rows, so it converts them
    // back as soon as it is done, while they are in its cache; the first
    // pass reads beyond its band, so the conversion in is a phase of its own.
    // That pass reads, of the converted rows, what it would read of the
    // plan's first buffer: only its neighbours' when the plan says so.
    const frame_driver::PhaseWaits waits =
        plan != nullptr ? phase_waits(*plan) : frame_driver::PhaseWaits::whole_phase;
    frame_driver::for_each_band_in_phases(
        0, size.height, bands, std::max(passes, 1) + (passes > 0 ? 1 : 0),
        [&](const frame_driver::BandCall& call) {
            if (call.phase == 0) {
                before(call.rows);
            }
            if (call.phase > 0) {
                frame_driver::BandCall pass = call;
                pass.phase = call.phase - 1;
                plan->pass(pass);
            }
            if (call.phase == passes) {
                after(call.rows);
            }
        },
        waits);
}

namespace {

int32_t most_input_rows(const FramePlan& plan, FrameSize size) {
    int32_t most = 0;
    for (int band = 0; band < plan.bands; ++band) {
        const frame_driver::RowBand input =
            plan.input_rows(frame_driver::row_band(0, size.height, band, plan.bands));
        most = std::max(most, input.end - input.begin);
    }
    return most;
}

}  // namespace

std::size_t band_copies_pixels(const FramePlan& plan, FrameSize size) {
    return static_cast<std::size_t>(frame_driver::band_workers(plan.bands)) *
           static_cast<std::size_t>(most_input_rows(plan, size)) *
           static_cast<std::size_t>(size.width);
}

void run_with_band_copies(FrameSize size, const FramePlan& plan, PixelYC* copies,
                          const ConversionIn& in, const ConversionOut& out) {
    const std::size_t copy_pixels = static_cast<std::size_t>(most_input_rows(plan, size)) *
                                    static_cast<std::size_t>(size.width);
    frame_driver::for_each_band(
        0, size.height, plan.bands, [&](const frame_driver::BandCall& call) {
            const frame_driver::RowBand input = plan.input_rows(call.rows);
            // Row r of the frame is row r - input.begin of the thread's copy.
            PixelYC* copy = copies + static_cast<std::size_t>(call.worker) * copy_pixels;
            const PixelRows rows{copy - static_cast<std::ptrdiff_t>(input.begin) * size.width,
                                 size.width};
            in(input, rows);
            plan.pass_on(call, rows);
            out(call.rows);
        });
}

void run_from_host(FrameSize size, const FramePlan& plan, const RowConversion& in,
                   const ConversionOut& out) {
    const FromHostFrame& passes = plan.from_host;
    frame_driver::for_each_band_in_phases(
        0, size.height, plan.bands, passes.phases,
        [&](const frame_driver::BandCall& call) {
            passes.pass(call, in);
            if (call.phase == passes.phases - 1) {
                out(call.rows);
            }
        },
        phase_waits(plan));
}

void copy_frame(const FrameInfo& frame, FrameSize size) {
    if (size.width == 0 || size.height == 0) {
        return;
    }
    const PixelRows from{frame.edit_frame, frame.buffer_width};
    const PixelRows to{frame.work_frame, frame.buffer_width};
    frame_driver::for_each_band(
        0, size.height, conversion_bands(size), [&](const frame_driver::BandCall& call) {
            for (int32_t row = call.rows.begin; row < call.rows.end; ++row) {
                std::memcpy(to.row(row), from.row(row),
                            static_cast<std::size_t>(size.width) * sizeof(PixelYC));
            }
        });
}

FrameWork frame_work(const FilterDeclaration& filter, const FilterTable& record,
                     const FrameInfo& frame) {
    FrameWork work;
    work.result = filter.passes.result(record);
    if (fits(frame_size(frame), filter.smallest)) {
        work.plan = filter.passes.plan(record, frame);
    }
    return work;
}

bool filter_declared(const FilterDeclaration& filter, const FilterTable& record, FrameInfo& frame) {
    const FrameWork work = frame_work(filter, record, frame);
    return filter_frame(frame, filter.smallest, work.result, [&](FrameSize size) {
        if (!work.plan) {
            // Nothing to do, or passes that cannot run (see FilterPasses).
            return work.result == ResultBuffer::edit_frame;
        }
        run_plan(size.height, *work.plan);
        return true;
    });
}

}  // namespace filter_skeleton
