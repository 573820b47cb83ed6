// SPDX-License-Identifier: GPL-2.0-or-later
#include "curvature_smooth/process_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "curvature_smooth/fused_passes.h"
#include "frame_driver/row_bands.h"

namespace curvature_smooth {
namespace {

bool has_interior(const FrameInfo& frame) {
    return frame.width > 2 && frame.height > 2;
}

// A frame without interior comes back as it is; when the pass count is odd
// the result is expected in work_frame, so the frame is copied there.
void copy_frame(const FrameInfo& frame) {
    if (frame.width <= 0 || frame.height <= 0) {
        return;
    }
    for (int32_t row = 0; row < frame.height; ++row) {
        const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(row) * frame.buffer_width;
        std::memcpy(frame.work_frame + start, frame.edit_frame + start,
                    static_cast<size_t>(frame.width) * sizeof(PixelYC));
    }
}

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
    GroupPlan(const FrameInfo& frame, int32_t passes, bool luma_only)
        : frame_(frame), passes_(passes), luma_(luma_only) {
        const bool odd = passes % 2 != 0;
        if (luma_only) {
            const int32_t needed = ceil_div(passes, most_fused_luma_passes);
            count_ = odd ? (needed == 1 ? 1 : std::max(3, needed)) : std::max(2, needed);
        } else {
            count_ = ceil_div(passes, most_fused_full_passes);
            if (count_ % 2 != passes % 2) {
                ++count_;
            }
        }
    }

    int32_t count() const {
        return count_;
    }

    PassGroup group(int32_t index) const {
        PassGroup g;
        g.passes = passes_ / count_ + (index < passes_ % count_ ? 1 : 0);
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
    const FrameInfo& frame_;
    int32_t passes_;
    bool luma_;
    int32_t count_;
};

// Updates of one sample in one pass that make it worth waking a worker.
constexpr int64_t least_work_per_band = 100000;
// A band recomputes a few rows on each side for every fused pass, so the
// bands are kept larger than the line sharpener's.
constexpr int bands_per_worker = 2;

}  // namespace

int frame_bands(const FrameInfo& frame, const Settings& settings) {
    if (!has_interior(frame) || settings.passes < 1) {
        return 1;
    }
    const int64_t row_cost = int64_t{frame.width} * (settings.luma_only ? 1 : 3) * settings.passes;
    return frame_driver::band_count(frame.height, row_cost, least_work_per_band, bands_per_worker);
}

bool filter_frame(const Settings& settings, FrameInfo& frame) {
    return filter_frame(settings, frame, process_segment_kernels(), frame_bands(frame, settings));
}

bool filter_frame(const Settings& settings, FrameInfo& frame, const SegmentKernels& kernels,
                  int bands) {
    // Below one pass nothing runs, and exchanging the buffers would hand the
    // host a work_frame that no pass has written.
    if (settings.passes < 1) {
        return true;
    }
    const bool odd = settings.passes % 2 != 0;
    if (!has_interior(frame)) {
        if (odd) {
            copy_frame(frame);
        }
    } else {
        const int mode = stencil_mode(settings.mode);
        const PassKernels pass_kernels{
            kernels.luma[mode],   settings.luma_only ? nullptr : kernels.chroma[mode],
            settings.coefficient, kernels.gather_luma,
            kernels.scatter_luma, kernels.split_planes,
            kernels.merge_planes};
        const FrameShape shape{frame.width, frame.height, frame.buffer_width};
        const GroupPlan plan(frame, settings.passes, settings.luma_only);
        // Each group reads only what the group before it wrote, so each is
        // a phase of its own: the bands of a group start when every band of
        // the one before has finished.
        frame_driver::for_each_band_in_phases(
            0, frame.height, bands, plan.count(), [&](const frame_driver::BandCall& call) {
                run_pass_group(shape, pass_kernels, plan.group(call.phase), call.rows);
            });
    }
    if (odd) {
        std::swap(frame.edit_frame, frame.work_frame);
    }
    return true;
}

FILTER_PLUGIN_ENTRY int32_t process_frame(FilterTable* filter, FrameInfo* frame) {
    filter_frame(derive_settings(*filter), *frame);
    return 1;
}

}  // namespace curvature_smooth
