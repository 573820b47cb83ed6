// SPDX-License-Identifier: GPL-2.0-or-later
// What the line sharpener's tests share: the host-call fixture under its
// usual names, frames with strokes, and the whole-frame model's masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "frame_driver/worker_count.h"
#include "host_interface/filter_plugin.h"
#include "line_sharpen/declaration.h"
#include "tests/line_sharpen/model/line_mask.h"
#include "tests/support/host_call.h"

namespace line_sharpen_test {

using test_support::edit_guard;
using test_support::TestFrame;
using test_support::work_guard;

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

// The host's copy of this plug-in's filter record, carrying the settings.
inline FilterTable host_record(int32_t* track_values, int32_t* check_values) {
    return test_support::host_record(filter_skeleton::declared_table<line_sharpen::declaration>,
                                     track_values, check_values);
}

// Sets the calling thread's worker count for one scope.
using ThreadCount = frame_driver::WorkerLimitScope;

}  // namespace line_sharpen_test
