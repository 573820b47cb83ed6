#include "line_sharpen/passes.h"
#include "line_sharpen/row_workers.h"

namespace line_sharpen {

std::int32_t band_class(std::int32_t value, std::int32_t t)
{
    if (value < -t)
        return -1;
    if (value > t)
        return 1;
    return 0;
}

namespace {

// Opposite neighbour pairs as (row offset, column offset); the second member
// of each pair is the mirror of the first through the pixel.
struct NeighbourOffset {
    std::int32_t row;
    std::int32_t column;
};
constexpr NeighbourOffset first_of_pair[4] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}};

bool is_dark_and_colourless(const PixelYC& p, std::int32_t chroma_threshold, std::int32_t luma_threshold)
{
    if (static_cast<std::int32_t>(p.y) >= luma_threshold)
        return false;
    return band_class(p.cr, chroma_threshold) == 0 || band_class(p.cb, chroma_threshold) == 0;
}

bool is_brighter_neighbour(std::int32_t y, std::int32_t neighbour_y, std::int32_t difference_threshold)
{
    return band_class(y - neighbour_y, difference_threshold) == -1;
}

bool is_line_pixel(const PixelYC* row_start, std::int32_t c, std::int32_t buffer_width,
                   std::int32_t difference_threshold)
{
    const std::int32_t y = row_start[c].y;
    for (const NeighbourOffset& n : first_of_pair) {
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(n.row) * buffer_width + c + n.column;
        const std::ptrdiff_t second = static_cast<std::ptrdiff_t>(-n.row) * buffer_width + c - n.column;
        if (is_brighter_neighbour(y, row_start[first].y, difference_threshold) &&
            is_brighter_neighbour(y, row_start[second].y, difference_threshold))
            return true;
    }
    return false;
}

}  // namespace

void detect_row(std::int32_t row, LineMask& mask, std::int32_t width,
                std::int32_t difference_threshold, std::int32_t chroma_threshold,
                std::int32_t luma_threshold, const FrameInfo& frame)
{
    if (width - 1 <= 1)
        return;
    const std::int32_t buffer_width = frame.buffer_width;
    const PixelYC* row_start = frame.edit_frame + static_cast<std::ptrdiff_t>(row) * buffer_width;
    std::uint8_t* flags = mask.row(row);

#pragma omp parallel for schedule(static) num_threads(row_worker_count(width))
    for (std::int32_t c = 1; c <= width - 2; ++c) {
        if (!is_dark_and_colourless(row_start[c], chroma_threshold, luma_threshold))
            continue;
        if (is_line_pixel(row_start, c, buffer_width, difference_threshold))
            flags[c] = 1;
    }
}

}  // namespace line_sharpen
