// SPDX-License-Identifier: GPL-2.0-or-later
// One process call as every filter makes it. A filter brings its settings,
// says in which buffer its result ends, and filters frames of at least its
// smallest size; everything around that is here: the frame-size rule,
// frames too small to filter, the exchange of the two buffer words, and the
// boundary that nothing is thrown across.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "host_interface/filter_plugin.h"

namespace filter_skeleton {

// Where a filter's result stands when its passes are done: in the buffer
// it read (edit_frame), or in the other one, in which case the two buffer
// words trade places so that the host finds it in edit_frame.
enum class ResultBuffer { edit_frame, work_frame };

// The rows of one frame buffer: row r starts `stride` pixels after row r - 1.
struct PixelRows {
    PixelYC* pixels;
    std::ptrdiff_t stride;

    PixelYC* row(int32_t r) const {
        return pixels + static_cast<std::ptrdiff_t>(r) * stride;
    }
};

// The frame's size as the filters take it: a negative size is an empty frame.
struct FrameSize {
    int32_t width;
    int32_t height;
};

inline FrameSize frame_size(const FrameInfo& frame) {
    return {std::max(frame.width, 0), std::max(frame.height, 0)};
}

// Whether a frame reaches the passes of a filter whose smallest frame is
// `smallest` (a frame without pixels never does).
inline bool fits(FrameSize size, FrameSize smallest) {
    return size.width >= std::max(smallest.width, 1) && size.height >= std::max(smallest.height, 1);
}

// Copies the visible pixels of edit_frame into work_frame, in bands on the
// process's workers.
void copy_frame(const FrameInfo& frame, FrameSize size);

// Filters `frame`: `filter_interior(size)` runs the filter's passes on a
// frame of at least `smallest` and returns false, having written neither
// buffer, when it cannot (memory is short); a smaller frame is handed back
// as it is,
// copied into work_frame when that is where the result is expected. The
// buffer words are exchanged when the result ends in work_frame. Returns
// false, with both buffers and both words untouched, when the passes could
// not run.
template <typename FilterInterior>
bool filter_frame(FrameInfo& frame, FrameSize smallest, ResultBuffer result,
                  const FilterInterior& filter_interior) {
    const FrameSize size = frame_size(frame);
    if (fits(size, smallest)) {
        if (!filter_interior(size)) {
            return false;
        }
    } else if (result == ResultBuffer::work_frame) {
        copy_frame(frame, size);
    }
    if (result == ResultBuffer::work_frame) {
        std::swap(frame.edit_frame, frame.work_frame);
    }
    return true;
}

// The body of a filter's process callback: the settings read from the
// host's record, then `filter(settings, frame)`. Nothing may escape into the
// host: a frame that cannot be filtered stays as it came, which the host
// shows unfiltered. The host is told 1 in every case.
template <typename DeriveSettings, typename Filter>
int32_t process_call(const FilterTable* record, FrameInfo* frame, const DeriveSettings& derive,
                     const Filter& filter) noexcept {
    try {
        filter(derive(*record), *frame);
    } catch (...) {
    }
    return 1;
}

}  // namespace filter_skeleton
