// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "frame_driver/worker_count.h"
#include "host_interface/filter_plugin.h"
#include "tests/line_sharpen/model/line_mask.h"
#include "tests/support/pixel_frame.h"

namespace line_sharpen_test {

// Values no filter computes, so that a stray write into padding shows.
inline constexpr PixelYC edit_guard{-1111, 2222, -3333};
inline constexpr PixelYC work_guard{-4444, 5555, -6666};

// Two host buffers of one geometry. Every pixel starts as its buffer's guard.
struct TestFrame {
    int32_t width;
    int32_t height;
    int32_t buffer_width;
    std::vector<PixelYC> edit;
    std::vector<PixelYC> work;

    TestFrame(int32_t w, int32_t h, int32_t stride = 0)
        : width(w),
          height(h),
          buffer_width(stride > 0 ? stride : std::max(w, 0)),
          edit(pixel_count(), edit_guard),
          work(pixel_count(), work_guard) {}

    std::size_t pixel_count() const {
        return std::max<std::size_t>(1,
                                     static_cast<std::size_t>(std::max(height, 0)) * buffer_width);
    }
    std::size_t index(int32_t r, int32_t c) const {
        return static_cast<std::size_t>(r) * buffer_width + c;
    }
    PixelYC& in(int32_t r, int32_t c) {
        return edit[index(r, c)];
    }
    PixelYC& out(int32_t r, int32_t c) {
        return work[index(r, c)];
    }

    // Fills every visible pixel of the input buffer.
    template <typename PixelAt>
    void fill_input(PixelAt pixel_at) {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c)
                in(r, c) = pixel_at(r, c);
    }

    FrameInfo info() {
        return FrameInfo{0x5a5a5a5a, edit.data(), work.data(), width, height, buffer_width};
    }
};

// Grey bright background with thin, nearly colourless dark strokes and spots,
// dense enough that detection and cleanup both have work in every row.
inline void fill_with_strokes(TestFrame& frame, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> bright(2600, 4096);
    std::uniform_int_distribution<int> dark(0, 2400);
    std::uniform_int_distribution<int> chroma(-1200, 1200);
    frame.fill_input([&](int32_t, int32_t) {
        const bool stroke = percent(random) < 35;
        return PixelYC{static_cast<int16_t>(stroke ? dark(random) : bright(random)),
                       static_cast<int16_t>(chroma(random)), static_cast<int16_t>(chroma(random))};
    });
}

inline line_sharpen::LineMask zeroed_mask(int32_t rows, int32_t columns) {
    return std::move(*line_sharpen::make_line_mask(rows, columns));
}

inline std::vector<uint8_t> mask_flags(const line_sharpen::LineMask& mask) {
    return std::vector<uint8_t>(
        mask.flags.get(), mask.flags.get() + static_cast<std::size_t>(mask.rows) * mask.columns);
}

// The host's copy of the filter record, carrying the current settings.
inline FilterTable host_record(int32_t* track_values, int32_t* check_values) {
    FilterTable record = *GetFilterTable();
    record.track_values = track_values;
    record.check_values = check_values;
    return record;
}

// Sets the calling thread's worker count for one scope.
using ThreadCount = frame_driver::WorkerLimitScope;

}  // namespace line_sharpen_test
