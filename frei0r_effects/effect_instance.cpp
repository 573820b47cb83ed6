// SPDX-License-Identifier: GPL-2.0-or-later
#include "frei0r_effects/effect_instance.h"

#include <cstdlib>
#include <limits>

#include "colour/colour.h"
#include "filter_host/frame_limits.h"
#include "frame_driver/row_bands.h"
#include "frame_driver/worker_count.h"
#include "frei0r_effects/parameter_mapping.h"

namespace frei0r_effects {
namespace {

TrackRange track_range(const FilterTable& table, int index) {
    return {table.track_minimums[index], table.track_maximums[index]};
}

// Pixels that make it worth waking a worker for a conversion.
constexpr int64_t pixels_per_span = 1 << 15;

}  // namespace

bool frame_size_accepted(uint64_t width, uint64_t height) {
    // filter-host's default limit: a size no video has is refused before
    // anything is allocated for it.
    return width != 0 && height != 0 &&
           !filter_host::frame_size_fault(width, height, filter_host::default_max_pixels);
}

int workers_from_environment() {
    const char* text = std::getenv("YC_FREI0R_THREADS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    const long workers = std::strtol(text, &end, 10);
    if (*end != '\0' || workers <= 0 || workers > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(workers);
}

EffectInstance::EffectInstance(const FilterTable& table, int32_t width, int32_t height, int workers)
    : record_(table),
      width_(width),
      height_(height),
      workers_(workers),
      track_values_(table.track_defaults, table.track_defaults + table.track_count),
      check_values_(table.check_defaults, table.check_defaults + table.check_count),
      edit_(static_cast<size_t>(width) * static_cast<size_t>(height)),
      work_(edit_.size()) {
    record_.track_values = track_values_.data();
    record_.check_values = check_values_.data();
}

void EffectInstance::set_parameter(int index, double fraction) {
    if (index >= 0 && index < track_count()) {
        track_values_[index] = track_value_from_fraction(fraction, track_range(record_, index));
    } else if (index >= track_count() && index < parameter_count()) {
        check_values_[index - track_count()] = check_value_from_fraction(fraction);
    }
}

double EffectInstance::parameter(int index) const {
    if (index >= 0 && index < track_count()) {
        return fraction_from_track_value(track_values_[index], track_range(record_, index));
    }
    if (index >= track_count() && index < parameter_count()) {
        return fraction_from_check_value(check_values_[index - track_count()]);
    }
    return 0.0;
}

host_interface::BufferWords EffectInstance::run_filter(FrameInfo& frame) {
    return host_interface::call_process(record_.process, record_, frame).buffers;
}

// The conversions run on the same workers as the filter, in spans of
// pixels; `out` may be `in`, as each span reads only its own pixels.
void EffectInstance::filter(const uint8_t* in, uint8_t* out) {
    // The instance's cap holds for the length of the frame, on this thread
    // only: another instance filtering on the same thread keeps its own.
    const frame_driver::WorkerLimitScope limit(workers_);
    const auto pixels = static_cast<int64_t>(edit_.size());
    frame_driver::for_each_span(pixels, pixels_per_span, [&](int64_t first, int64_t last) {
        filter_host::rgba8_to_yc(in + 4 * first, edit_.data() + first,
                                 static_cast<size_t>(last - first));
    });
    FrameInfo frame{};
    frame.edit_frame = edit_.data();
    frame.work_frame = work_.data();
    frame.width = width_;
    frame.height = height_;
    frame.buffer_width = width_;
    // The filter leaves its result in work_ when it exchanged the buffers.
    const bool exchanged = run_filter(frame) == host_interface::BufferWords::exchanged;
    const PixelYC* result = exchanged ? work_.data() : edit_.data();
    frame_driver::for_each_span(pixels, pixels_per_span, [&](int64_t first, int64_t last) {
        filter_host::yc_to_rgba8(result + first, in + 4 * first, out + 4 * first,
                                 static_cast<size_t>(last - first));
    });
}

}  // namespace frei0r_effects
