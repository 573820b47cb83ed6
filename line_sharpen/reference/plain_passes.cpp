/*
 * Reference versions of line-pixel detection, mask cleanup, sharpening and the adjustment-mode
 * painter, each reading edit_frame one pixel at a time. detect_row raises marks in a LineMask and
 * cleanup_mask rewrites that mask from a snapshot. sharpen_row and paint_adjust then read the mask
 * and write work_frame. Every pixel is addressed as row × buffer_width + column, so rows may be
 * padded beyond the visible width.
 */
#include "line_sharpen/reference/plain_passes.h"

#include <algorithm>

#include "line_sharpen/reference/passes.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen::plain {

namespace {

// The product is formed in ptrdiff_t so that a large row × buffer_width cannot overflow 32 bits.
int32_t luma_at(const FrameInfo& frame, int32_t row, int32_t column) {
    return frame.edit_frame[static_cast<std::ptrdiff_t>(row) * frame.buffer_width + column].y;
}

bool brighter(int32_t y, int32_t neighbour_y, int32_t difference_threshold) {
    return band_class(y - neighbour_y, difference_threshold) == -1;
}

}  // namespace

void detect_row(int32_t row, LineMask& mask, int32_t width, const DetectionThresholds& thresholds,
                const FrameInfo& frame) {
    // Widths of 2 or less have no interior column. The row itself must be interior, since rows row
    // - 1 and row + 1 are read.
    if (width - 1 <= 1) {
        return;
    }
    for (int32_t c = 1; c <= width - 2; ++c) {
        const PixelYC p =
            frame.edit_frame[static_cast<std::ptrdiff_t>(row) * frame.buffer_width + c];
        const int32_t y = p.y;
        if (y >= thresholds.luma) {
            continue;
        }
        // A pixel is dropped only when band_class is nonzero for both Cr and Cb, so one passing
        // component keeps it.
        if (band_class(p.cr, thresholds.chroma) != 0 && band_class(p.cb, thresholds.chroma) != 0) {
            continue;
        }
        auto b = [&](int32_t dr, int32_t dc) {
            return brighter(y, luma_at(frame, row + dr, c + dc), thresholds.difference);
        };
        // The four lines are the two diagonals, the vertical and the horizontal; both opposite
        // neighbours on one line must count as brighter.
        if ((b(-1, -1) && b(1, 1)) || (b(-1, 0) && b(1, 0)) || (b(-1, 1) && b(1, -1)) ||
            (b(0, -1) && b(0, 1))) {
            // A mark is only ever set here, never cleared.
            mask.row(row)[c] = 1;
        }
    }
}

// Counts come from the snapshot, so stores made earlier in the same pass never feed a later count.
// Because later centres win, column x ends with the verdict of centre min(x + 1, last_column - 1);
// with last_column 5, columns 4 and 5 both take centre 4.
void cleanup_row(int32_t row, int32_t last_column, const LineMask& snapshot, LineMask& mask) {
    if (last_column <= 1) {
        return;
    }
    for (int32_t c = 1; c <= last_column - 1; ++c) {
        int32_t count = 0;
        for (int32_t r = row - 1; r <= row + 1; ++r) {
            for (int32_t k = c - 1; k <= c + 1; ++k) {
                count += snapshot.row(r)[k];
            }
        }
        // An isolated mark gives a count of 1 and is cleared; two marks anywhere in the 3 x 3
        // block keep the whole block.
        const uint8_t verdict = count >= 2 ? 1 : 0;
        mask.row(row)[c + 1] = verdict;
        mask.row(row)[c] = verdict;
        mask.row(row)[c - 1] = verdict;
        mask.row(row - 1)[c + 1] = verdict;
        mask.row(row - 1)[c] = verdict;
        mask.row(row - 1)[c - 1] = verdict;
    }
}

bool cleanup_mask(LineMask& mask) {
    // Below 3 rows or columns there is no interior centre, so the mask is left as it is and this
    // counts as success.
    if (mask.rows < 3 || mask.columns < 3) {
        return true;
    }
    const std::optional<LineMask> snapshot = copy_line_mask(mask);
    if (!snapshot) {
        // Nothing has been written yet, so a failed snapshot leaves the mask intact.
        return false;
    }
    // Each row also rewrites the row above. Row r therefore ends with the blocks centred on row
    // min(r + 1, rows - 2), and row 0 is set by row 1.
    for (int32_t row = 1; row <= mask.rows - 2; ++row) {
        cleanup_row(row, mask.columns - 1, *snapshot, mask);
    }
    return true;
}

void sharpen_row(int32_t row, const LineMask& mask, int32_t height, int32_t width,
                 const SharpenGains& gains, const FrameInfo& frame) {
    if (width <= 0) {
        return;
    }
    for (int32_t c = 0; c < width; ++c) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * frame.buffer_width + c;
        PixelYC pixel = frame.edit_frame[at];
        if (mask.row(row)[c] != 0) {
            int32_t sum = 0;
            // Edge rows and columns are mirrored, then clamped for dimensions below 3, so every
            // one of the 25 reads stays in the frame.
            for (int32_t i = -2; i <= 2; ++i) {
                for (int32_t j = -2; j <= 2; ++j) {
                    sum += luma_at(frame, std::clamp(reflect_index(row + i, height), 0, height - 1),
                                   std::clamp(reflect_index(c + j, width), 0, width - 1));
                }
            }
            const int32_t y = pixel.y;
            // The mean sum / 25 truncates toward zero. Example: y 1000, mean 1200, dark_gain 128,
            // offset 0 gives d = 200, a = -200 and new_y = 800, so a pixel darker than its window
            // darkens further.
            const int32_t d = sum / 25 - y;
            const int32_t a = -((d * (d >= 0 ? gains.dark_gain : gains.bright_gain)) / 128);
            const int32_t new_y = y + gains.offset_levels + a;
            if (new_y < 0) {
                pixel.y = 0;
            } else if (new_y > 4096) {
                pixel = PixelYC{4096, 0, 0};
            } else {
                pixel.y = static_cast<int16_t>(new_y);
            }
        }
        frame.work_frame[at] = pixel;
    }
}

// Covers the whole frame: marked pixels get the highlight in all three components, and the rest
// are copied from edit_frame.
void paint_adjust(const LineMask& mask, int32_t height, int32_t width, const FrameInfo& frame) {
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r) * frame.buffer_width + c;
            frame.work_frame[at] = mask.row(r)[c] != 0
                                       ? PixelYC{highlight_value, highlight_value, highlight_value}
                                       : frame.edit_frame[at];
        }
    }
}

}  // namespace line_sharpen::plain
