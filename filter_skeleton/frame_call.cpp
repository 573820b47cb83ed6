// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_skeleton/frame_call.h"

#include <cstring>

#include "frame_driver/row_bands.h"

namespace filter_skeleton {

namespace {

// A band copies at least this many pixels, so that a tiny frame stays on
// the calling thread.
constexpr int64_t min_pixels_per_band = 1 << 15;
constexpr int bands_per_worker = 4;

}  // namespace

void copy_frame(const FrameInfo& frame, FrameSize size) {
    if (size.width == 0 || size.height == 0) {
        return;
    }
    const PixelRows from{frame.edit_frame, frame.buffer_width};
    const PixelRows to{frame.work_frame, frame.buffer_width};
    const int bands =
        frame_driver::band_count(size.height, size.width, min_pixels_per_band, bands_per_worker);
    frame_driver::for_each_band(0, size.height, bands, [&](const frame_driver::BandCall& call) {
        for (int32_t row = call.rows.begin; row < call.rows.end; ++row) {
            std::memcpy(to.row(row), from.row(row),
                        static_cast<std::size_t>(size.width) * sizeof(PixelYC));
        }
    });
}

}  // namespace filter_skeleton
