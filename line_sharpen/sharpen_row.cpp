#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "line_sharpen/mask_runs.h"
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
constexpr std::int32_t window_radius = 2;

// Mirroring alone leaves the frame when it is under three pixels across; a
// mask handed in directly may mark such a frame, so hold the index inside.
std::int32_t window_index(std::int32_t k, std::int32_t n)
{
    return std::clamp(reflect_index(k, n), 0, n - 1);
}

// What every pixel of one row shares: its buffers, its flags, the five
// (mirrored) source rows of its windows and the settings.
struct SharpenRowContext {
    const PixelYC* source;
    PixelYC* target;
    const std::uint8_t* flags;
    const PixelYC* window_rows[2 * window_radius + 1];
    std::int32_t width;
    std::int32_t offset_levels;  // offset × 16
    std::int32_t dark_gain;
    std::int32_t bright_gain;
};

// Away from the side edges the window's columns need no mirroring, and the
// five pixels of a window row are 30 consecutive bytes.
#if defined(__SSE2__)
// Each window row is read as two overlapping vectors, bytes 0..15 and 14..29,
// and multiplied lane pair by lane pair with 1 at its Y samples and 0
// elsewhere: the 32-bit lane sums hold Y exactly, whatever the samples are.
std::int32_t inner_window_sum(const SharpenRowContext& row, std::int32_t column)
{
    const __m128i first_three_luma = _mm_setr_epi16(1, 0, 0, 1, 0, 0, 1, 0);
    const __m128i last_two_luma = _mm_setr_epi16(0, 0, 1, 0, 0, 1, 0, 0);
    __m128i sum = _mm_setzero_si128();
    for (const PixelYC* source_row : row.window_rows) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(source_row + column - window_radius);
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 14));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(first, first_three_luma));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(last, last_two_luma));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
}
static_assert(sizeof(PixelYC) == 6, "the lane masks assume y, cb, cr of 16 bits each");
#else
std::int32_t inner_window_sum(const SharpenRowContext& row, std::int32_t column)
{
    std::int32_t sum = 0;
    for (const PixelYC* source_row : row.window_rows) {
        const PixelYC* p = source_row + column - window_radius;
        sum += p[0].y + p[1].y + p[2].y + p[3].y + p[4].y;
    }
    return sum;
}
#endif

std::int32_t edge_window_sum(const SharpenRowContext& row, std::int32_t column)
{
    std::int32_t columns[2 * window_radius + 1];
    for (std::int32_t j = -window_radius; j <= window_radius; ++j)
        columns[j + window_radius] = window_index(column + j, row.width);
    std::int32_t sum = 0;
    for (const PixelYC* source_row : row.window_rows)
        for (std::int32_t c : columns)
            sum += source_row[c].y;
    return sum;
}

std::int32_t window_sum(const SharpenRowContext& row, std::int32_t column)
{
    if (column >= window_radius && column < row.width - window_radius)
        return inner_window_sum(row, column);
    return edge_window_sum(row, column);
}

PixelYC sharpened_pixel(PixelYC pixel, std::int32_t mean, const SharpenRowContext& row)
{
    const std::int32_t y = pixel.y;
    const std::int32_t deviation = mean - y;
    const std::int32_t gain = deviation >= 0 ? row.dark_gain : row.bright_gain;
    const std::int32_t adjustment = -((deviation * gain) / gain_unit);
    const std::int32_t new_y = y + row.offset_levels + adjustment;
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

// The block is copied whole first; then only the marked pixels pay for a
// window.
void sharpen_columns(const SharpenRowContext& row, std::int32_t begin, std::int32_t end)
{
    std::memcpy(row.target + begin, row.source + begin, static_cast<std::size_t>(end - begin) * sizeof(PixelYC));
    for_each_marked(row.flags, begin, end, [&](std::int32_t c) {
        row.target[c] = sharpened_pixel(row.source[c], window_sum(row, c) / 25, row);
    });
}

std::int32_t marked_count(const std::uint8_t* flags, std::int32_t width)
{
    std::int32_t count = 0;
    for (std::int32_t c = 0; c < width; ++c)
        count += flags[c] != 0;
    return count;
}

// Copying costs every column, a window every marked one. The marks are only
// counted when they could make the row worth more than one worker.
int sharpen_worker_count(const std::uint8_t* flags, std::int32_t width)
{
    const std::int64_t copy_cost = width * copy_picoseconds_per_column;
    if (row_worker_count((copy_cost + width * window_picoseconds_per_mark) / 1000) == 1)
        return 1;
    return row_worker_count((copy_cost + marked_count(flags, width) * window_picoseconds_per_mark) / 1000);
}

}  // namespace

void sharpen_row_with_workers(int workers, std::int32_t row, const LineMask& mask, std::int32_t height,
                              std::int32_t width, std::int32_t offset, std::int32_t dark_gain,
                              std::int32_t bright_gain, const FrameInfo& frame)
{
    if (width <= 0)
        return;
    const std::ptrdiff_t buffer_width = frame.buffer_width;
    SharpenRowContext context{frame.edit_frame + row * buffer_width,
                              frame.work_frame + row * buffer_width,
                              mask.row(row),
                              {},
                              width,
                              offset * level_step,
                              dark_gain,
                              bright_gain};
    for (std::int32_t i = -window_radius; i <= window_radius; ++i)
        context.window_rows[i + window_radius] = frame.edit_frame + window_index(row + i, height) * buffer_width;
    for_column_blocks(0, width, workers,
                      [&](std::int32_t begin, std::int32_t end) { sharpen_columns(context, begin, end); });
}

void sharpen_row(std::int32_t row, const LineMask& mask, std::int32_t height, std::int32_t width,
                 std::int32_t offset, std::int32_t dark_gain, std::int32_t bright_gain,
                 const FrameInfo& frame)
{
    if (width <= 0)
        return;
    sharpen_row_with_workers(sharpen_worker_count(mask.row(row), width), row, mask, height, width, offset,
                             dark_gain, bright_gain, frame);
}

}  // namespace line_sharpen
