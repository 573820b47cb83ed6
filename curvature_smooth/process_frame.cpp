// SPDX-License-Identifier: GPL-2.0-or-later
#include "curvature_smooth/process_frame.h"

#include <algorithm>
#include <cstddef>

#include "curvature_smooth/declaration.h"
#include "curvature_smooth/fused_passes.h"
#include "filter_skeleton/frame_call.h"
#include "filter_skeleton/frame_plan.h"
#include "frame_driver/row_bands.h"

namespace curvature_smooth {
namespace {

RowStore pixels_of(PixelYC* buffer) {
    return RowStore{buffer, nullptr, 0};
}

// Two planes of Y samples fit in the first four of a pixel's six bytes, so
// each buffer row holds its own row of both planes.
RowStore plane_in(PixelYC* buffer, int which, const FrameInfo& frame) {
    return RowStore{nullptr, reinterpret_cast<int16_t*>(buffer) + which * frame.width,
                    3 * frame.buffer_width};
}

int32_t ceil_div(int32_t a, int32_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// How the passes of a call are cut into groups, and where each group reads
// and writes. The result must end where the pass count's parity puts it:
// in work_frame when it is odd, in edit_frame when it is even.
//
// Luminance only: intermediate results are planes of Y in the buffer that
// does not hold the result. An odd count that fits one group goes straight
// from edit_frame into whole pixels of work_frame; an even count reads
// edit_frame, works through planes in work_frame and writes the Y of
// edit_frame last; a longer odd count first moves edit_frame into whole
// pixels of work_frame and then does the same with the roles exchanged.
//
// All planes: groups alternate between the two buffers, as many as the
// parity asks.
class GroupPlan {
public:
    // Where the first group reads: edit_frame, or the host's own frame
    // through its conversion. From the host's frame the result may end in
    // either buffer, so no group is added for the parity. Luminance only:
    // the first group keeps the converted pixels of its rows in work_frame,
    // where the result ends, and the planes between groups live in
    // edit_frame. All planes: groups alternate from work_frame on.
    enum class Input { edit_frame, host_frame };

    GroupPlan(const FrameInfo& frame, int32_t passes, bool luma_only, Input input)
        : frame_(frame),
          passes_(passes),
          luma_(luma_only),
          from_host_(input == Input::host_frame),
          count_(group_count(passes, luma_only, from_host_)) {}

    int32_t count() const {
        return count_;
    }

    // Where the result of a plan from the host's frame ends.
    filter_skeleton::ResultBuffer host_result() const {
        return luma_ || count_ % 2 != 0 ? filter_skeleton::ResultBuffer::work_frame
                                        : filter_skeleton::ResultBuffer::edit_frame;
    }

    // The passes of the largest group (the first groups take the remainder).
    int32_t most_passes() const {
        return ceil_div(passes_, count_);
    }

    PassGroup group(int32_t index) const {
        PassGroup g;
        g.passes = passes_ / count_ + (index < passes_ % count_ ? 1 : 0);
        if (from_host_) {
            host_group(index, g);
            return g;
        }
        PixelYC* edit = frame_.edit_frame;
        PixelYC* work = frame_.work_frame;
        if (!luma_) {
            const bool even = index % 2 == 0;
            g.source = pixels_of(even ? edit : work);
            g.destination = pixels_of(even ? work : edit);
            return g;
        }
        if (index == 0 && passes_ % 2 != 0) {
            g.source = pixels_of(edit);
            g.destination = pixels_of(work);
            g.chroma_source = edit;
            return g;
        }
        // The buffer that ends with the result, and the one that lends its
        // memory to the planes; `step` counts the groups among them.
        PixelYC* result = passes_ % 2 != 0 ? work : edit;
        PixelYC* scratch = passes_ % 2 != 0 ? edit : work;
        const int32_t step = passes_ % 2 != 0 ? index - 1 : index;
        const int32_t last = passes_ % 2 != 0 ? count_ - 2 : count_ - 1;
        g.source = step == 0 ? pixels_of(result) : plane_in(scratch, (step - 1) % 2, frame_);
        g.destination = step == last ? pixels_of(result) : plane_in(scratch, step % 2, frame_);
        return g;
    }

private:
    static int32_t group_count(int32_t passes, bool luma_only, bool from_host) {
        const int32_t needed =
            ceil_div(passes, luma_only ? most_fused_luma_passes : most_fused_full_passes);
        if (from_host) {
            return needed;
        }
        if (luma_only) {
            return passes % 2 != 0 ? (needed == 1 ? 1 : std::max(3, needed)) : std::max(2, needed);
        }
        return needed % 2 != passes % 2 ? needed + 1 : needed;
    }

    // Where group `index` of a plan from the host's frame reads and writes;
    // the first group's source is the conversion, set for each call.
    void host_group(int32_t index, PassGroup& g) const {
        PixelYC* edit = frame_.edit_frame;
        PixelYC* work = frame_.work_frame;
        const bool last = index == count_ - 1;
        if (luma_) {
            if (index == 0) {
                g.keep = work;
            } else {
                g.source = plane_in(edit, (index - 1) % 2, frame_);
            }
            g.destination = last ? pixels_of(work) : plane_in(edit, index % 2, frame_);
            return;
        }
        if (index > 0) {
            g.source = pixels_of(index % 2 != 0 ? work : edit);
        }
        g.destination = pixels_of(index % 2 == 0 ? work : edit);
    }

    FrameInfo frame_;
    int32_t passes_;
    bool luma_;
    bool from_host_;
    int32_t count_;
};

// Updates of one sample in one pass that make it worth waking a worker.
constexpr int64_t least_work_per_band = 100000;
// A band recomputes a few rows on each side for every fused pass, so the
// bands are kept larger than the line sharpener's.
constexpr int bands_per_worker = 2;

}  // namespace

int frame_bands(const FrameInfo& frame, const Settings& settings) {
    const filter_skeleton::FrameSize size = filter_skeleton::frame_size(frame);
    if (!filter_skeleton::fits(size, declaration.smallest) || settings.passes < 1) {
        return 1;
    }
    const int64_t row_cost = int64_t{size.width} * (settings.luma_only ? 1 : 3) * settings.passes;
    return frame_driver::band_count(size.height, row_cost, least_work_per_band, bands_per_worker);
}

void filter_frame(const Settings& settings, FrameInfo& frame) {
    filter_frame(settings, frame, process_segment_kernels(), frame_bands(frame, settings));
}

std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame) {
    return plan_frame(settings, frame, process_segment_kernels(), frame_bands(frame, settings));
}

std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame,
                                                     const SegmentKernels& kernels, int bands) {
    if (settings.passes < 1) {
        return std::nullopt;
    }
    const PassKernels pass_kernels{
        .luma = kernels.luma[settings.stencil],
        .chroma = settings.luma_only ? nullptr : kernels.chroma[settings.stencil],
        .coefficient = settings.coefficient,
        .planes = kernels.planes,
    };
    const filter_skeleton::FrameSize size = filter_skeleton::frame_size(frame);
    const FrameShape shape{size.width, size.height, frame.buffer_width};
    const GroupPlan plan(frame, settings.passes, settings.luma_only, GroupPlan::Input::edit_frame);
    const GroupPlan host_plan(frame, settings.passes, settings.luma_only,
                              GroupPlan::Input::host_frame);
    // Each group reads what the group before it wrote, so each is a phase of
    // its own. A group of g passes over band k reads the g rows beyond the
    // band on each side of its source and writes the band's rows of its
    // destination (and, from the host's frame, of the kept pixels). When no
    // band has fewer rows than the largest group's passes, those rows lie
    // within bands k - 1 .. k + 1, and the groups may wait for neighbouring
    // bands only: what band k reads was written by them in the group before
    // (or, through their own waits, earlier), and the rows band k writes, in
    // a buffer or plane that earlier groups read (groups alternate between
    // the buffers, and between the planes inside one), were read there only
    // by bands k - 1 .. k + 1, all of which have finished those groups. A
    // thinner band would let band k overwrite rows that band k - 2 still
    // reads. frame_driver::row_band's sizes are this or one more:
    const int32_t smallest_band = size.height / std::max(bands, 1);
    return filter_skeleton::FramePlan{
        .bands = bands,
        .phases = plan.count(),
        .neighbour_phases = smallest_band >= std::max(plan.most_passes(), host_plan.most_passes()),
        .pass =
            [shape, pass_kernels, plan](const frame_driver::BandCall& call) {
                run_pass_group(shape, pass_kernels, plan.group(call.phase), call.rows);
            },
        // No band copies: its groups are phases of their own, and a host's
        // frame is read through its conversion instead.
        .from_host =
            {
                .phases = host_plan.count(),
                .result = host_plan.host_result(),
                .pass =
                    [shape, pass_kernels, host_plan](
                        const frame_driver::BandCall& call,
                        const filter_skeleton::RowConversion& convert) {
                        PassGroup group = host_plan.group(call.phase);
                        if (call.phase == 0) {
                            group.source.convert = &convert;
                        }
                        run_pass_group(shape, pass_kernels, group, call.rows);
                    },
            },
    };
}

void filter_frame(const Settings& settings, FrameInfo& frame, const SegmentKernels& kernels,
                  int bands) {
    filter_skeleton::filter_frame(frame, declaration.smallest, result_buffer(settings),
                                  [&](filter_skeleton::FrameSize size) {
                                      const std::optional<filter_skeleton::FramePlan> plan =
                                          plan_frame(settings, frame, kernels, bands);
                                      if (plan) {
                                          filter_skeleton::run_plan(size.height, *plan);
                                      }
                                      return true;
                                  });
}

}  // namespace curvature_smooth
