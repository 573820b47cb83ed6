// SPDX-License-Identifier: GPL-2.0-or-later
// Raw YC48: the host's pixels as they are, y, cb, cr as little-endian int16
// per pixel, rows packed, frames one after another. The size is not stored.
#pragma once

#include <cstdio>
#include <string>

#include "filter_host/yc_frame.h"

namespace filter_host {

// False at the clean end of the file; throws HostError naming `name` when the
// file ends inside a frame.
bool read_yc48_frame(std::FILE* in, const std::string& name, FrameSize size, long frame_number,
                     YcFrame& frame);
void write_yc48_frame(std::FILE* out, const std::string& name, const YcFrame& frame);

}  // namespace filter_host
