#ifndef LINE_SHARPEN_PIXEL_PLANES_H
#define LINE_SHARPEN_PIXEL_PLANES_H

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace line_sharpen {

// Y, Cb and Cr of `count` consecutive pixels into three contiguous planes.
void copy_planes(const PixelYC* pixels, std::int32_t count, std::int16_t* y, std::int16_t* cb, std::int16_t* cr);

}  // namespace line_sharpen

#endif
