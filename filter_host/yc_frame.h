// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "filter_host/frame_buffer.h"
#include "filter_host/frame_limits.h"
#include "host_interface/filter_plugin.h"

namespace filter_host {

// One picture in the host's pixel format, rows packed without padding.
struct YcFrame {
    int width = 0;
    int height = 0;
    FrameBuffer<PixelYC> pixels;

    // Every pixel is written by whoever fills the frame, so a frame that
    // keeps its size keeps its buffer as it is: no allocation, no clearing.
    void resize(int w, int h) {
        width = w;
        height = h;
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (pixels.size() != count)
            pixels.resize(count);
    }
    PixelYC& at(int row, int column) {
        return pixels[static_cast<size_t>(row) * width + column];
    }
    const PixelYC& at(int row, int column) const {
        return pixels[static_cast<size_t>(row) * width + column];
    }
};

// A picture's size, as a reader reports it or the command line gives it.
struct FrameSize {
    int width = 0;
    int height = 0;
};

}  // namespace filter_host
