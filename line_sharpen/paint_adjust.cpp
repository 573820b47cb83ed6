#include <algorithm>
#include <cstring>

#include "line_sharpen/mask_runs.h"
#include "line_sharpen/passes.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

// Unmarked runs are copied whole.
void paint_pixels(const PixelYC* source, PixelYC* target, const std::uint8_t* flags, std::int32_t count)
{
    const PixelYC highlight{highlight_value, highlight_value, highlight_value};
    std::int32_t c = 0;
    while (c < count) {
        const std::int32_t marked = next_marked(flags, c, count);
        std::memcpy(target + c, source + c, static_cast<std::size_t>(marked - c) * sizeof(PixelYC));
        c = next_unmarked(flags, marked, count);
        std::fill(target + marked, target + c, highlight);
    }
}

void paint_adjust(const LineMask& mask, std::int32_t height, std::int32_t width, const FrameInfo& frame)
{
    for (std::int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row_offset = static_cast<std::ptrdiff_t>(r) * frame.buffer_width;
        paint_pixels(frame.edit_frame + row_offset, frame.work_frame + row_offset, mask.row(r), width);
    }
}

}  // namespace line_sharpen
