#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace line_sharpen {

// Y, Cb and Cr of `count` consecutive pixels into three contiguous planes.
void copy_planes(const PixelYC* pixels, int32_t count, int16_t* y, int16_t* cb, int16_t* cr);

}  // namespace line_sharpen
