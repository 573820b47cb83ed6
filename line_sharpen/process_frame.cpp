// SPDX-License-Identifier: GPL-2.0-or-later
#include "line_sharpen/process_frame.h"

#include <limits>

#include "filter_skeleton/frame_call.h"
#include "filter_skeleton/frame_plan.h"
#include "frame_driver/row_bands.h"
#include "line_sharpen/declaration.h"
#include "line_sharpen/filter_band.h"

namespace line_sharpen {

namespace {

// A band holds at least this many pixels, so that small frames stay on the
// calling thread instead of paying to wake the others.
constexpr int64_t min_pixels_per_band = 1 << 15;
// A band re-reads one row on each side, so many small bands cost little.
constexpr int bands_per_worker = 4;

// One scratch block for all bands, allocated before any pixel is written.
std::unique_ptr<uint8_t[]> workers_scratch(int32_t width, int workers, std::size_t& band_bytes,
                                           const ScratchAllocator& allocate) {
    // An empty size yields nullptr. The division test rejects any size whose product with the
    // worker count would not fit in size_t.
    const std::optional<std::size_t> bytes = band_scratch_bytes(width);
    if (!bytes ||
        *bytes > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(workers)) {
        return nullptr;
    }
    // band_bytes is written only on success; the caller tests the pointer before using it.
    band_bytes = *bytes;
    // Worker k's slice begins at k × band_bytes in this one block. A nullptr from the allocator
    // passes straight up.
    return allocate(*bytes * static_cast<std::size_t>(workers));
}

}  // namespace

// The frame is cut into bands sized by the two constants, and scratch is counted per worker rather
// than per band. The plan's lambdas hold the scratch through a shared_ptr, so it lives as long as
// any copy of the plan. They hold the kernels by reference, so those must outlive the plan.
std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame,
                                                     const RowKernels& kernels,
                                                     const ScratchAllocator& allocate) {
    const filter_skeleton::FrameSize size = filter_skeleton::frame_size(frame);
    const int bands =
        frame_driver::band_count(size.height, size.width, min_pixels_per_band, bands_per_worker);
    std::size_t band_bytes = 0;
    // Scratch for each thread of the job, which runs its bands one after
    // another.
    std::shared_ptr<uint8_t[]> scratch =
        workers_scratch(size.width, frame_driver::band_workers(bands), band_bytes, allocate);
    // Returning here happens before any pixel is touched, so edit_frame and work_frame stay
    // unwritten.
    if (!scratch) {
        return std::nullopt;
    }
    // Reads go to edit_frame and writes to work_frame, both with the host's buffer_width as the
    // row stride.
    const BandPixels pixels{
        size, {frame.edit_frame, frame.buffer_width}, {frame.work_frame, frame.buffer_width}};
    // The source rows are a parameter, so pass_on can filter from rows other than edit_frame.
    // settings and pixels are captured by value.
    const auto pass_on = [settings, pixels, &kernels, scratch = std::move(scratch), band_bytes](
                             const frame_driver::BandCall& call,
                             filter_skeleton::PixelRows source) {
        // A band with an empty row range does no work and touches no scratch.
        if (call.rows.begin < call.rows.end) {
            filter_band(settings, {pixels.size, source, pixels.sink}, call.rows,
                        scratch.get() + static_cast<std::size_t>(call.worker) * band_bytes,
                        kernels);
        }
    };
    // A single phase: pass binds the source to edit_frame. input_rows reports through
    // band_source_rows which rows a band reads within the frame height.
    return filter_skeleton::FramePlan{
        .bands = bands,
        .phases = 1,
        .pass = [pass_on, source = pixels.source](
                    const frame_driver::BandCall& call) { pass_on(call, source); },
        .input_rows = [height = size.height](
                          frame_driver::RowBand rows) { return band_source_rows(rows, height); },
        .pass_on = pass_on,
    };
}

// Uses this process's row kernels and the default allocate_scratch.
std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame) {
    return plan_frame(settings, frame, process_row_kernels());
}

bool filter_frame(const Settings& settings, FrameInfo& frame, const ScratchAllocator& allocate) {
    return filter_frame(settings, frame, process_row_kernels(), allocate);
}

bool filter_frame(const Settings& settings, FrameInfo& frame, const RowKernels& kernels,
                  const ScratchAllocator& allocate) {
    // The result is taken from work_frame. When planning fails the callback returns false before
    // run_plan, so the pixels are neither written nor exchanged.
    return filter_skeleton::filter_frame(frame, declaration.smallest, result_buffer(settings),
                                         [&](filter_skeleton::FrameSize size) {
                                             const std::optional<filter_skeleton::FramePlan> plan =
                                                 plan_frame(settings, frame, kernels, allocate);
                                             if (!plan) {
                                                 return false;
                                             }
                                             filter_skeleton::run_plan(size.height, *plan);
                                             return true;
                                         });
}

}  // namespace line_sharpen
