#include "line_sharpen/passes.h"

namespace line_sharpen {

// Runs on the calling thread: painting is cheap next to the detection that
// precedes it, and the user only looks at it while tuning.
void paint_adjust(const LineMask& mask, std::int32_t height, std::int32_t width, const FrameInfo& frame)
{
    for (std::int32_t r = 0; r < height; ++r) {
        const std::ptrdiff_t row_offset = static_cast<std::ptrdiff_t>(r) * frame.buffer_width;
        const PixelYC* source = frame.edit_frame + row_offset;
        PixelYC* target = frame.work_frame + row_offset;
        const std::uint8_t* flags = mask.row(r);
        for (std::int32_t c = 0; c < width; ++c) {
            if (flags[c] != 0)
                target[c] = PixelYC{highlight_value, highlight_value, highlight_value};
            else
                target[c] = source[c];
        }
    }
}

}  // namespace line_sharpen
