// SPDX-License-Identifier: GPL-2.0-or-later
// One frei0r instance: the filter record with this instance's control values,
// and the two YC48 frames the filter works in, sized once at construction.
// Instances share nothing, so hosts may run several on different threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "filter_skeleton/filter_declaration.h"
#include "filter_skeleton/frame_plan.h"
#include "host_interface/filter_plugin.h"

namespace frei0r_effects {

class EffectInstance {
public:
    // `filter` and its `table` outlive the instance. `workers` 0 leaves the worker count to
    // the process's choice; above 0 it caps the workers of this instance's
    // frames.
    // Throws std::bad_alloc when the frames do not fit in memory.
    EffectInstance(const filter_skeleton::FilterDeclaration& filter, const FilterTable& table,
                   int32_t width, int32_t height, int workers);

    // Parameters are numbered tracks first, then checks, as frei0r sees them.
    int32_t parameter_count() const {
        return track_count() + check_count();
    }
    void set_parameter(int index, double fraction);
    double parameter(int index) const;

    // Filters one RGBA frame of the instance's size; `out` may be `in`.
    void filter(const uint8_t* in, uint8_t* out);

private:
    int32_t track_count() const {
        return record_.track_count;
    }
    int32_t check_count() const {
        return record_.check_count;
    }

    const filter_skeleton::FilterDeclaration& filter_;
    FilterTable record_;
    int32_t width_;
    int32_t height_;
    int workers_;
    std::vector<int32_t> track_values_;
    std::vector<int32_t> check_values_;
    // The two frames, left uninitialised: the conversion writes every pixel
    // of edit_ and the filter every pixel of work_ it reads.
    struct FreeFrame {
        void operator()(PixelYC* pixels) const noexcept;
    };
    std::unique_ptr<PixelYC[], FreeFrame> edit_;
    std::unique_ptr<PixelYC[], FreeFrame> work_;
    // The filter's work for the current controls on the two frames, with
    // its scratch: made on the first frame after a control changed, so that
    // a frame allocates nothing.
    std::optional<filter_skeleton::FrameWork> frame_work_;
    // Each worker's copy of the rows its band reads, when the plan runs on
    // copies (filter_skeleton::run_with_band_copies); grown with the plan,
    // never per frame.
    std::vector<PixelYC> band_copies_;
};

// Whether an instance is made for a frame of this size: no zero side, and
// within the hosts' default pixel limit (host_interface/frame_limits.h), the
// one filter-host applies unless told otherwise. frei0r has no way to say
// why; a refused size gets no instance.
bool frame_size_accepted(uint64_t width, uint64_t height);

// The worker cap named by the environment variable YC_FREI0R_THREADS: a
// positive number, or 0 when it is unset, empty or not a positive number.
int workers_from_environment();

}  // namespace frei0r_effects
