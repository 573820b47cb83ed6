// SPDX-License-Identifier: GPL-2.0-or-later
// What the filters' tests share about frames: comparing and printing PixelYC,
// and a frame buffer whose every pixel starts as a guard value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "host_interface/filter_plugin.h"

// PixelYC lives in the global namespace, so its comparison and printer must too.
inline bool operator==(const PixelYC& a, const PixelYC& b) {
    return a.y == b.y && a.cb == b.cb && a.cr == b.cr;
}

inline void PrintTo(const PixelYC& p, std::ostream* os) {
    *os << "(" << p.y << ", " << p.cb << ", " << p.cr << ")";
}

namespace test_support {

// One host buffer of `height` rows of `buffer_width` pixels, of which the
// first `width` are the picture; every pixel starts as `guard`, so that a
// stray write shows. It holds at least one row of one pixel.
struct PixelFrame {
    int32_t width;
    int32_t height;
    int32_t buffer_width;
    std::vector<PixelYC> pixels;

    PixelFrame(int32_t w, int32_t h, int32_t stride, PixelYC guard)
        : width(w),
          height(h),
          buffer_width(stride),
          pixels(static_cast<size_t>(h > 0 ? h : 1) * static_cast<size_t>(stride > 0 ? stride : 1),
                 guard) {}

    size_t index(int32_t row, int32_t column) const {
        return static_cast<size_t>(row) * static_cast<size_t>(buffer_width) +
               static_cast<size_t>(column);
    }
    PixelYC& at(int32_t row, int32_t column) {
        return pixels[index(row, column)];
    }
    const PixelYC& at(int32_t row, int32_t column) const {
        return pixels[index(row, column)];
    }
    bool operator==(const PixelFrame&) const = default;
};

inline void PrintTo(const PixelFrame& f, std::ostream* os) {
    *os << f.width << "x" << f.height << " frame (stride " << f.buffer_width << ")";
}

// The host's record of a frame held in `edit`, with `work` as the second buffer.
inline FrameInfo frame_info(PixelFrame& edit, PixelFrame& work) {
    return FrameInfo{0,          edit.pixels.data(), work.pixels.data(),
                     edit.width, edit.height,        edit.buffer_width};
}

}  // namespace test_support
