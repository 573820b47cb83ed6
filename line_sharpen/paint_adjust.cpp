#include <algorithm>
#include <cstring>

#include "line_sharpen/mask_runs.h"
#include "line_sharpen/passes.h"

namespace line_sharpen {

// Runs on the calling thread: painting is cheap next to the detection that
// precedes it, and the user only looks at it while tuning. Unmarked runs are
// copied whole.
void paint_adjust(const LineMask& mask, std::int32_t height, std::int32_t width, const FrameInfo& frame)
{
    const PixelYC highlight{highlight_value, highlight_value, highlight_value};
    for (std::int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row_offset = static_cast<std::ptrdiff_t>(r) * frame.buffer_width;
        const PixelYC* source = frame.edit_frame + row_offset;
        PixelYC* target = frame.work_frame + row_offset;
        const std::uint8_t* flags = mask.row(r);
        std::int32_t c = 0;
        while (c < width) {
            const std::int32_t marked = next_marked(flags, c, width);
            std::memcpy(target + c, source + c, static_cast<std::size_t>(marked - c) * sizeof(PixelYC));
            c = next_unmarked(flags, marked, width);
            std::fill(target + marked, target + c, highlight);
        }
    }
}

}  // namespace line_sharpen
