// SPDX-License-Identifier: GPL-2.0-or-later
// The plain C++ row kernels: each rule written the straight way, one pixel
// after another, and the model that every SIMD variant must match.
#include <cstring>

#include "line_sharpen/row_kernels.h"

namespace line_sharpen {
namespace {

// The sharpening rule of one marked pixel, given the mean luminance of its
// window: y + offset - ((mean - y) × gain) / 128, the gain chosen by the
// sign of mean - y, the division truncating toward zero; below 0 the pixel
// turns black, above the luminance range white. The SIMD kernels reproduce
// it lane by lane.
PixelYC sharpened_pixel(PixelYC pixel, int32_t mean, const SharpenGains& gains) {
    const int32_t y = pixel.y;
    const int32_t deviation = mean - y;
    const int32_t gain = deviation >= 0 ? gains.dark_gain : gains.bright_gain;
    const int32_t adjustment = -((deviation * gain) / gain_unit);
    const int32_t new_y = y + gains.offset_levels + adjustment;
    if (new_y < luma_minimum) {
        pixel.y = luma_minimum;
    } else if (new_y > luma_maximum) {
        // An overflowing line pixel turns white rather than a saturated colour.
        pixel = PixelYC{luma_maximum, 0, 0};
    } else {
        pixel.y = static_cast<int16_t>(new_y);
    }
    return pixel;
}

// A pixel is a line pixel when it is dark, nearly colourless in Cb or in
// Cr, and darker by more than the difference threshold than both
// neighbours on one of the four lines through it.
void mark_line_pixels(const DetectionRows& rows, int32_t count, const DetectionThresholds& t,
                      uint8_t* flags) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = rows.centre[i + 1];
        if (y >= t.luma) {
            continue;
        }
        if (!within(rows.cb[i + 1], t.chroma) && !within(rows.cr[i + 1], t.chroma)) {
            continue;
        }
        auto brighter = [&](int32_t neighbour) { return neighbour > y + t.difference; };
        const bool line = (brighter(rows.above[i]) && brighter(rows.below[i + 2])) ||
                          (brighter(rows.above[i + 1]) && brighter(rows.below[i + 1])) ||
                          (brighter(rows.above[i + 2]) && brighter(rows.below[i])) ||
                          (brighter(rows.centre[i]) && brighter(rows.centre[i + 2]));
        if (line) {
            flags[i] = static_cast<uint8_t>(flags[i] | 1);
        }
    }
}

// The cleanup visits the centres of a row from left to right and stores the
// verdict of each centre's 3 x 3 block into the three flags it covers, later
// stores winning; this is that visit for one row.
void block_verdicts(const uint8_t* d0, const uint8_t* d1, const uint8_t* d2, int32_t width,
                    uint8_t* out) {
    for (int32_t c = 1; c <= width - 2; ++c) {
        uint8_t count = 0;
        for (const uint8_t* d : {d0, d1, d2}) {
            count = static_cast<uint8_t>(count + d[c - 1] + d[c] + d[c + 1]);
        }
        const uint8_t verdict = count >= 2 ? 1 : 0;
        out[c - 1] = verdict;
        out[c] = verdict;
        out[c + 1] = verdict;
    }
}

void sharpen_pixels(const PixelYC* source, const int16_t*, PixelYC* target, const uint8_t* flags,
                    const int32_t* window_columns, int32_t count, const SharpenGains& gains) {
    for (int32_t i = 0; i < count; ++i) {
        if (flags[i] == 0) {
            target[i] = source[i];
            continue;
        }
        int32_t sum = 0;
        for (int32_t k = 0; k < window_size; ++k) {
            sum += window_columns[i + k];
        }
        target[i] = sharpened_pixel(source[i], sum / (window_size * window_size), gains);
    }
}

void paint_pixels(const PixelYC* source, PixelYC* target, const uint8_t* flags, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        target[i] =
            flags[i] != 0 ? PixelYC{highlight_value, highlight_value, highlight_value} : source[i];
    }
}

}  // namespace

const RowKernels scalar_row_kernels = {
    .name = "scalar",
    .planes = &yc48_kernels::scalar_plane_kernels,
    .mark_line_pixels = mark_line_pixels,
    .block_verdicts = block_verdicts,
    .sharpen_pixels = sharpen_pixels,
    .paint_pixels = paint_pixels,
};

}  // namespace line_sharpen
