// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/example_filter/invert.h"

#include <algorithm>

#include "frame_driver/row_bands.h"
#include "tests/example_filter/controls.h"

namespace example_filter {

namespace {

// Bands hold at least this many pixels, so that small frames stay on the
// calling thread.
constexpr int64_t min_pixels_per_band = 1 << 15;
// Passed with the pixel floor to band_count, which decides how many bands the frame's rows are
// split into.
constexpr int bands_per_worker = 4;

int16_t clamped(int32_t value, int16_t low, int16_t high) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, low, high));
}

}  // namespace

// Out-of-range strengths take the nearer end, so 250 acts as 100 and -5 as 0.
Settings derive_settings(const FilterTable& record) {
    return {
        .strength = std::clamp(record.track_values[tracks::strength], 0, 100),
        .colour = record.check_values[checks::colour] != 0,
    };
}

filter_skeleton::ResultBuffer result_buffer(const Settings&) {
    return filter_skeleton::ResultBuffer::edit_frame;
}

void invert_row(PixelYC* row, int32_t width, const Settings& settings) {
    for (int32_t c = 0; c < width; ++c) {
        PixelYC& p = row[c];
        const int32_t y = p.y;
        // The move is computed in int32_t and divided before clamping. For example, y = 1000 at
        // strength 50 gives 1000 + 2096 * 50 / 100 = 2048, while y = 5000 at strength 100 gives
        // 5000 - 5904 = -904, which clamps to the minimum.
        p.y = clamped(y + (luma_maximum - 2 * y) * settings.strength / 100, luma_minimum,
                      luma_maximum);
        if (settings.colour) {
            // The value is widened before it is negated, then clamped, so a cb of -3000 becomes
            // 3000 and is then limited to the chroma maximum.
            p.cb = clamped(-int32_t{p.cb}, chroma_minimum, chroma_maximum);
            p.cr = clamped(-int32_t{p.cr}, chroma_minimum, chroma_maximum);
        }
    }
}

std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame) {
    const filter_skeleton::FrameSize size = filter_skeleton::frame_size(frame);
    // The pass captures settings, rows and width by value, so it does not refer to plan_frame's
    // locals.
    const filter_skeleton::PixelRows rows{frame.edit_frame, frame.buffer_width};
    return filter_skeleton::FramePlan{
        .bands = frame_driver::band_count(size.height, size.width, min_pixels_per_band,
                                          bands_per_worker),
        .phases = 1,
        .pass =
            [settings, rows, width = size.width](const frame_driver::BandCall& call) {
                // The band covers rows begin up to but not including end.
                for (int32_t r = call.rows.begin; r < call.rows.end; ++r) {
                    invert_row(rows.row(r), width, settings);
                }
            },
    };
}

}  // namespace example_filter
