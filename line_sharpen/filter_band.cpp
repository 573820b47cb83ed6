// SPDX-License-Identifier: GPL-2.0-or-later
#include "line_sharpen/filter_band.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "line_sharpen/mask_runs.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

namespace {

// Luminance rows kept: a mask row is cleaned from three detected rows, whose
// detection reads one row more on either side, and sharpened from a window of
// five; all of them lie within seven consecutive rows.
constexpr int32_t luma_slots = 8;
// Chroma rows kept: each row's chroma is split off with its luminance, and
// the row is detected before the luminance of two rows further down is
// needed.
constexpr int32_t chroma_slots = 4;
// Detected rows kept: the three that one cleaned row counts.
constexpr int32_t detected_slots = 3;

constexpr uint64_t alignment = 64;

constexpr uint64_t aligned(uint64_t bytes) {
    return (bytes + alignment - 1) / alignment * alignment;
}

// Where each part of one band's scratch starts, in bytes from its start.
struct ScratchLayout {
    uint64_t luma_row;  // bytes of one luminance or chroma row
    uint64_t flag_row;  // bytes of one flag row
    uint64_t chroma;    // chroma_slots rows of cb, then as many of cr
    uint64_t window;    // width + 4 column sums
    uint64_t detected;  // detected_slots flag rows
    uint64_t cleaned;   // one flag row
    uint64_t total;
};

ScratchLayout scratch_layout(int32_t width) {
    const auto w = static_cast<uint64_t>(std::max(width, 0));
    ScratchLayout layout{};
    layout.luma_row = aligned(w * sizeof(int16_t));
    layout.flag_row = aligned(w);
    layout.chroma = luma_slots * layout.luma_row;
    layout.window = layout.chroma + 2 * chroma_slots * layout.luma_row;
    layout.detected = layout.window + aligned((w + 2 * window_radius) * sizeof(int32_t));
    layout.cleaned = layout.detected + detected_slots * layout.flag_row;
    // Room to align the start of the band's scratch.
    layout.total = layout.cleaned + layout.flag_row + alignment;
    return layout;
}

}  // namespace

// From the window of the band's first row, or the row above the first row
// it detects (at most the row above the last three); down to the row below
// the last row it detects, two below its last row, where the blocks that
// start in that row end.
frame_driver::RowBand band_source_rows(frame_driver::RowBand band, int32_t height) {
    return {std::max(0, std::min(band.begin - window_radius, height - 4)),
            std::min(height, band.end + 3)};
}

namespace {

// One band's walk down the frame. Rows of luminance and of detected flags
// are made on demand, in increasing row order, into rings of slots.
class BandWalk {
public:
    BandWalk(const Settings& settings, const BandPixels& pixels, frame_driver::RowBand band,
             uint8_t* scratch, const RowKernels& kernels)
        : kernels_(kernels),
          pixels_(pixels),
          width_(pixels.size.width),
          height_(pixels.size.height),
          thresholds_(settings.thresholds),
          gains_(settings.gains),
          adjust_mode_(settings.adjust_mode) {
        const ScratchLayout layout = scratch_layout(width_);
        const auto start = reinterpret_cast<std::uintptr_t>(scratch);
        uint8_t* base = scratch + (aligned(start) - start);
        for (int32_t i = 0; i < luma_slots; ++i) {
            luma_[i] = reinterpret_cast<int16_t*>(base + i * layout.luma_row);
        }
        for (int32_t i = 0; i < chroma_slots; ++i) {
            cb_[i] = reinterpret_cast<int16_t*>(base + layout.chroma + i * layout.luma_row);
            cr_[i] = reinterpret_cast<int16_t*>(base + layout.chroma +
                                                (chroma_slots + i) * layout.luma_row);
        }
        window_columns_ = reinterpret_cast<int32_t*>(base + layout.window);
        for (int32_t i = 0; i < detected_slots; ++i) {
            detected_[i] = base + layout.detected + i * layout.flag_row;
        }
        cleaned_ = base + layout.cleaned;
        // The first rows this band reads: the window of its first row and
        // the row above the first row it detects.
        next_luma_ = band_source_rows(band, height_).begin;
        next_detected_ = std::min(band.begin, height_ - 3);
    }

    void filter_row(int32_t row) {
        const uint8_t* flags = cleaned_row(row);
        const PixelYC* source = source_row(row);
        PixelYC* target = pixels_.sink.row(row);
        if (adjust_mode_) {
            kernels_.paint_pixels(source, target, flags, width_);
        } else if (next_marked(flags, 0, width_) == width_) {
            std::memcpy(target, source, static_cast<std::size_t>(width_) * sizeof(PixelYC));
        } else {
            sum_window_columns(row);
            kernels_.sharpen_pixels(source, luma(row), target, flags, window_columns_, width_,
                                    gains_);
        }
    }

private:
    const PixelYC* source_row(int32_t row) const {
        return pixels_.source.row(row);
    }

    const int16_t* luma(int32_t row) {
        for (; next_luma_ <= row; ++next_luma_) {
            kernels_.planes->split_planes(
                source_row(next_luma_), width_, luma_[next_luma_ % luma_slots],
                cb_[next_luma_ % chroma_slots], cr_[next_luma_ % chroma_slots]);
        }
        return luma_[row % luma_slots];
    }

    // Detection marks only rows 1 .. height - 2 and columns 1 .. width - 2.
    const uint8_t* detected(int32_t row) {
        for (; next_detected_ <= row; ++next_detected_) {
            const int32_t r = next_detected_;
            uint8_t* flags = detected_[r % detected_slots];
            std::memset(flags, 0, static_cast<std::size_t>(width_));
            if (r == 0 || r == height_ - 1) {
                continue;
            }
            const int16_t* below = luma(r + 1);
            const DetectionRows rows{luma(r - 1), luma(r), below, cb_[r % chroma_slots],
                                     cr_[r % chroma_slots]};
            kernels_.mark_line_pixels(rows, width_ - 2, thresholds_, flags + 1);
        }
        return detected_[row % detected_slots];
    }

    // The cleaned mask row: every row but the last takes the verdicts of the
    // blocks that start in it, the second to last those of the row above;
    // the last row is never marked.
    const uint8_t* cleaned_row(int32_t row) {
        if (row == height_ - 1) {
            std::memset(cleaned_, 0, static_cast<std::size_t>(width_));
            return cleaned_;
        }
        const int32_t top = std::min(row, height_ - 3);
        const uint8_t* bottom = detected(top + 2);
        kernels_.block_verdicts(detected(top), detected(top + 1), bottom, width_, cleaned_);
        return cleaned_;
    }

    // Luminance sums over the window's five (mirrored) rows of every column,
    // with the mirrored columns of the windows at the two ends beside them.
    void sum_window_columns(int32_t row) {
        const int16_t* rows[window_size];
        for (int32_t i = 0; i < window_size; ++i) {
            rows[i] = luma(window_index(row - window_radius + i, height_));
        }
        int32_t* sums = window_columns_ + window_radius;
        for (int32_t c = 0; c < width_; ++c) {
            sums[c] = int32_t{rows[0][c]} + rows[1][c] + rows[2][c] + rows[3][c] + rows[4][c];
        }
        for (int32_t k = 1; k <= window_radius; ++k) {
            sums[-k] = sums[window_index(-k, width_)];
            sums[width_ - 1 + k] = sums[window_index(width_ - 1 + k, width_)];
        }
    }

    const RowKernels& kernels_;
    BandPixels pixels_;
    int32_t width_;
    int32_t height_;
    DetectionThresholds thresholds_;
    SharpenGains gains_;
    bool adjust_mode_;
    int16_t* luma_[luma_slots];
    int16_t* cb_[chroma_slots];
    int16_t* cr_[chroma_slots];
    int32_t* window_columns_;
    uint8_t* detected_[detected_slots];
    uint8_t* cleaned_;
    int32_t next_luma_;
    int32_t next_detected_;
};

}  // namespace

std::optional<std::size_t> band_scratch_bytes(int32_t width) {
    const uint64_t total = scratch_layout(width).total;
    if (total > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(total);
}

void filter_band(const Settings& settings, const BandPixels& pixels, frame_driver::RowBand band,
                 uint8_t* scratch, const RowKernels& kernels) {
    BandWalk walk(settings, pixels, band, scratch, kernels);
    for (int32_t row = band.begin; row < band.end; ++row) {
        walk.filter_row(row);
    }
}

}  // namespace line_sharpen
