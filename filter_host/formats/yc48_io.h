// SPDX-License-Identifier: GPL-2.0-or-later
// Raw YC48: the host's pixels as they are, y, cb, cr as little-endian int16
// per pixel, rows packed, frames one after another. The size is not stored.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "filter_host/yc_frame.h"

namespace filter_host {

// Reads frame `frame_number`: false at the end of the file. A frame cut short
// by the end of the file is damage: with `damage` given, false and a
// description of it there; without, a HostError naming `name`.
bool read_yc48_frame(std::FILE* in, const std::string& name, FrameSize size, long frame_number,
                     YcFrame& frame, std::optional<std::string>* damage = nullptr);
void write_yc48_frame(std::FILE* out, const std::string& name, const YcFrame& frame);

}  // namespace filter_host
