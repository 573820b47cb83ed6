// SPDX-License-Identifier: GPL-2.0-or-later
// Test pictures for the benchmarks: synthetic line art, a photo-like noisy
// frame and a real anime frame tiled to size, all as YC48 host frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_interface/filter_plugin.h"

namespace bench {

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<PixelYC> pixels;  // buffer_width == width

    int64_t pixel_count() const {
        return int64_t{width} * height;
    }
    size_t bytes() const {
        return pixels.size() * sizeof(PixelYC);
    }
};

enum class Content { line_art, photo, anime };

const char* content_name(Content content);

// Thin dark anti-aliased outlines and strokes over flat and graded fills.
Frame make_line_art(int32_t width, int32_t height, uint32_t seed);

// Smooth gradients and shapes under sensor-like noise.
Frame make_photo(int32_t width, int32_t height, uint32_t seed);

// A PNG converted to YC48 as the command-line host converts it, and repeated
// to fill width x height. Throws std::runtime_error with the file name when
// it cannot be read.
Frame load_png_tiled(const std::string& path, int32_t width, int32_t height);

// The frame for a content and size, made once per process and then shared
// (read only) by every benchmark that asks for it.
const Frame& cached_frame(Content content, int32_t width, int32_t height);

// Where the sample pictures live: $YC_SAMPLES_DIR, else the build's default.
std::string samples_dir();

}  // namespace bench
