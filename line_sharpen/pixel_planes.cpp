#include "line_sharpen/pixel_planes.h"

namespace line_sharpen {

void copy_luma(const PixelYC* pixels, std::int32_t count, std::int16_t* y)
{
    for (std::int32_t i = 0; i < count; ++i)
        y[i] = pixels[i].y;
}

void copy_chroma(const PixelYC* pixels, std::int32_t count, std::int16_t* cb, std::int16_t* cr)
{
    for (std::int32_t i = 0; i < count; ++i) {
        cb[i] = pixels[i].cb;
        cr[i] = pixels[i].cr;
    }
}

}  // namespace line_sharpen
