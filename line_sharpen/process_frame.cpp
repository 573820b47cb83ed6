#include "line_sharpen/process_frame.h"

#include <algorithm>
#include <utility>

#include "line_sharpen/passes.h"

namespace line_sharpen {

namespace {

constexpr std::int64_t level_step = 16;

// The product is formed in 64 bits so that no 32-bit track value can
// overflow before the limit.
std::int32_t scaled_level(std::int32_t track_value, std::int32_t upper_limit)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(track_value * level_step, 0, upper_limit));
}

void exchange_buffers(FrameInfo& frame)
{
    std::swap(frame.edit_frame, frame.work_frame);
}

}  // namespace

Settings derive_settings(const FilterTable& filter)
{
    const std::int32_t* track = filter.track_values;
    Settings settings{};
    settings.luma_threshold = scaled_level(track[0], 4096);
    settings.chroma_threshold = scaled_level(track[1], 2048);
    settings.difference_threshold = scaled_level(track[2], 2048);
    settings.bright_gain = std::clamp(track[3], 0, 256);
    settings.dark_gain = std::clamp(track[4], 0, 256);
    settings.offset = std::clamp(track[5], -128, 128);
    settings.adjust_mode = filter.check_values[0] != 0;
    return settings;
}

bool filter_frame(const Settings& settings, FrameInfo& frame, const FlagAllocator& allocate)
{
    // A negative size is an empty frame: nothing is read or written.
    const std::int32_t width = std::max(frame.width, 0);
    const std::int32_t height = std::max(frame.height, 0);

    std::optional<LineMask> mask = make_line_mask(height, width, allocate);
    if (!mask)
        return false;

    for (std::int32_t row = 1; row <= height - 2; ++row)
        detect_row(row, *mask, width, settings.difference_threshold, settings.chroma_threshold,
                   settings.luma_threshold, frame);

    if (!cleanup_mask(*mask, allocate))
        return false;

    if (settings.adjust_mode) {
        paint_adjust(*mask, height, width, frame);
    } else {
        for (std::int32_t row = 0; row < height; ++row)
            sharpen_row(row, *mask, height, width, settings.offset, settings.dark_gain,
                        settings.bright_gain, frame);
    }

    exchange_buffers(frame);
    return true;
}

// Nothing may escape into the host: a frame that cannot be filtered is left
// as it came, which the host shows unfiltered.
FILTER_PLUGIN_ENTRY std::int32_t process_frame(FilterTable* filter, FrameInfo* frame)
{
    try {
        filter_frame(derive_settings(*filter), *frame);
    } catch (...) {
    }
    return 1;
}

}  // namespace line_sharpen
