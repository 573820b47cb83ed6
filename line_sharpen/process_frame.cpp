// SPDX-License-Identifier: GPL-2.0-or-later
#include "line_sharpen/process_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "frame_driver/row_bands.h"
#include "line_sharpen/filter_band.h"

namespace line_sharpen {

namespace {

// A band holds at least this many pixels, so that small frames stay on the
// calling thread instead of paying to wake the others.
constexpr int64_t min_pixels_per_band = 1 << 15;
// A band re-reads one row on each side, so many small bands cost little.
constexpr int bands_per_worker = 4;

void exchange_buffers(FrameInfo& frame) {
    std::swap(frame.edit_frame, frame.work_frame);
}

// Frames under three rows or columns have no line pixels: a plain copy.
void copy_rows(const FrameInfo& frame, frame_driver::RowBand band, int32_t width) {
    for (int32_t row = band.begin; row < band.end; ++row) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(row) * frame.buffer_width;
        std::memcpy(frame.work_frame + offset, frame.edit_frame + offset,
                    static_cast<std::size_t>(width) * sizeof(PixelYC));
    }
}

// One scratch block for all bands, allocated before any pixel is written.
std::unique_ptr<uint8_t[]> workers_scratch(int32_t width, int workers, std::size_t& band_bytes,
                                           const ScratchAllocator& allocate) {
    const std::optional<std::size_t> bytes = band_scratch_bytes(width);
    if (!bytes ||
        *bytes > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(workers)) {
        return nullptr;
    }
    band_bytes = *bytes;
    return allocate(*bytes * static_cast<std::size_t>(workers));
}

}  // namespace

bool filter_frame(const Settings& settings, FrameInfo& frame, const ScratchAllocator& allocate) {
    return filter_frame(settings, frame, process_row_kernels(), allocate);
}

bool filter_frame(const Settings& settings, FrameInfo& frame, const RowKernels& kernels,
                  const ScratchAllocator& allocate) {
    // A negative size is an empty frame: nothing is read or written.
    const int32_t width = std::max(frame.width, 0);
    const int32_t height = std::max(frame.height, 0);
    if (width > 0 && height > 0) {
        const int bands =
            frame_driver::band_count(height, width, min_pixels_per_band, bands_per_worker);
        if (width < 3 || height < 3) {
            frame_driver::for_each_band(0, height, bands, [&](const frame_driver::BandCall& call) {
                copy_rows(frame, call.rows, width);
            });
        } else {
            std::size_t band_bytes = 0;
            // Scratch for each thread of the job, which runs its bands one
            // after another.
            const std::unique_ptr<uint8_t[]> scratch =
                workers_scratch(width, frame_driver::band_workers(bands), band_bytes, allocate);
            if (!scratch) {
                return false;
            }
            frame_driver::for_each_band(0, height, bands, [&](const frame_driver::BandCall& call) {
                if (call.rows.begin < call.rows.end) {
                    filter_band(settings, frame, call.rows,
                                scratch.get() + static_cast<std::size_t>(call.worker) * band_bytes,
                                kernels);
                }
            });
        }
    }
    exchange_buffers(frame);
    return true;
}

// Nothing may escape into the host: a frame that cannot be filtered is left
// as it came, which the host shows unfiltered.
FILTER_PLUGIN_ENTRY int32_t process_frame(FilterTable* filter, FrameInfo* frame) {
    try {
        filter_frame(derive_settings(*filter), *frame);
    } catch (...) {
    }
    return 1;
}

}  // namespace line_sharpen
