#include <algorithm>
#include <cstring>

#include "line_sharpen/mask_runs.h"
#include "line_sharpen/passes.h"
#include "line_sharpen/row_kernels.h"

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
constexpr std::int32_t window_radius = 2;
constexpr std::int32_t window_size = 2 * window_radius + 1;

// Columns handled per step of the row pass; their window sums live on the
// stack.
constexpr std::int32_t chunk_columns = 256;

PixelYC sharpened_pixel(PixelYC pixel, std::int32_t mean, SharpenGains gains)
{
    const std::int32_t y = pixel.y;
    const std::int32_t deviation = mean - y;
    const std::int32_t gain = deviation >= 0 ? gains.dark_gain : gains.bright_gain;
    const std::int32_t adjustment = -((deviation * gain) / gain_unit);
    const std::int32_t new_y = y + gains.offset_levels + adjustment;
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

std::int32_t window_index(std::int32_t k, std::int32_t n)
{
    return std::clamp(reflect_index(k, n), 0, n - 1);
}

// The row is copied whole first; then only the marked pixels pay for a window.
void sharpen_pixels(const PixelYC* source, PixelYC* target, const std::uint8_t* flags,
                    const std::int32_t* window_columns, std::int32_t count, SharpenGains gains)
{
    std::memcpy(target, source, static_cast<std::size_t>(count) * sizeof(PixelYC));
    for_each_marked(flags, 0, count, [&](std::int32_t i) {
        const std::int32_t* sums = window_columns + i;
        const std::int32_t sum = sums[0] + sums[1] + sums[2] + sums[3] + sums[4];
        target[i] = sharpened_pixel(source[i], sum / (window_size * window_size), gains);
    });
}

SharpenGains sharpen_gains(std::int32_t offset, std::int32_t dark_gain, std::int32_t bright_gain)
{
    return {offset * level_step, dark_gain, bright_gain};
}

void sharpen_row(std::int32_t row, const LineMask& mask, std::int32_t height, std::int32_t width,
                 std::int32_t offset, std::int32_t dark_gain, std::int32_t bright_gain,
                 const FrameInfo& frame)
{
    if (width <= 0)
        return;
    const std::ptrdiff_t buffer_width = frame.buffer_width;
    const PixelYC* window_rows[window_size];
    for (std::int32_t i = 0; i < window_size; ++i)
        window_rows[i] = frame.edit_frame + window_index(row - window_radius + i, height) * buffer_width;
    const SharpenGains gains = sharpen_gains(offset, dark_gain, bright_gain);
    const std::uint8_t* flags = mask.row(row);
    std::int32_t window_columns[chunk_columns + 2 * window_radius];
    for (std::int32_t first = 0; first < width; first += chunk_columns) {
        const std::int32_t count = std::min(chunk_columns, width - first);
        for (std::int32_t i = 0; i < count + 2 * window_radius; ++i) {
            const std::int32_t column = window_index(first - window_radius + i, width);
            std::int32_t sum = 0;
            for (const PixelYC* source_row : window_rows)
                sum += source_row[column].y;
            window_columns[i] = sum;
        }
        sharpen_pixels(window_rows[window_radius] + first, frame.work_frame + row * buffer_width + first,
                       flags + first, window_columns, count, gains);
    }
}

}  // namespace line_sharpen
