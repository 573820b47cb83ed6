#include <algorithm>

#include "line_sharpen/passes.h"
#include "line_sharpen/row_workers.h"

namespace line_sharpen {

std::int32_t reflect_index(std::int32_t k, std::int32_t n)
{
    if (k < 0)
        return -k;
    if (k > n - 1)
        return 2 * (n - 1) - k;
    return k;
}

namespace {

constexpr std::int32_t max_luma = 4096;
constexpr std::int32_t gain_unit = 128;
constexpr std::int32_t level_step = 16;

// Mirroring alone leaves the frame when it is under three pixels across; a
// mask handed in directly may mark such a frame, so hold the index inside.
std::int32_t window_index(std::int32_t k, std::int32_t n)
{
    return std::clamp(reflect_index(k, n), 0, n - 1);
}

std::int32_t window_mean(const FrameInfo& frame, std::int32_t row, std::int32_t column,
                         std::int32_t height, std::int32_t width)
{
    std::int32_t sum = 0;
    for (std::int32_t i = -2; i <= 2; ++i) {
        const PixelYC* source_row =
            frame.edit_frame + static_cast<std::ptrdiff_t>(window_index(row + i, height)) * frame.buffer_width;
        for (std::int32_t j = -2; j <= 2; ++j)
            sum += source_row[window_index(column + j, width)].y;
    }
    return sum / 25;
}

PixelYC sharpened_pixel(PixelYC pixel, std::int32_t mean, std::int32_t offset,
                        std::int32_t dark_gain, std::int32_t bright_gain)
{
    const std::int32_t y = pixel.y;
    const std::int32_t deviation = mean - y;
    const std::int32_t gain = deviation >= 0 ? dark_gain : bright_gain;
    const std::int32_t adjustment = -((deviation * gain) / gain_unit);
    const std::int32_t new_y = y + offset * level_step + adjustment;
    if (new_y < 0) {
        pixel.y = 0;
    } else if (new_y > max_luma) {
        // An overflowing line pixel turns white rather than a saturated colour.
        pixel.y = max_luma;
        pixel.cb = 0;
        pixel.cr = 0;
    } else {
        pixel.y = static_cast<std::int16_t>(new_y);
    }
    return pixel;
}

}  // namespace

void sharpen_row(std::int32_t row, const LineMask& mask, std::int32_t height, std::int32_t width,
                 std::int32_t offset, std::int32_t dark_gain, std::int32_t bright_gain,
                 const FrameInfo& frame)
{
    if (width <= 0)
        return;
    const std::ptrdiff_t row_offset = static_cast<std::ptrdiff_t>(row) * frame.buffer_width;
    const PixelYC* source = frame.edit_frame + row_offset;
    PixelYC* target = frame.work_frame + row_offset;
    const std::uint8_t* flags = mask.row(row);

#pragma omp parallel for schedule(static) num_threads(row_worker_count(width))
    for (std::int32_t c = 0; c < width; ++c) {
        if (flags[c] == 0) {
            target[c] = source[c];
            continue;
        }
        const std::int32_t mean = window_mean(frame, row, c, height, width);
        target[c] = sharpened_pixel(source[c], mean, offset, dark_gain, bright_gain);
    }
}

}  // namespace line_sharpen
