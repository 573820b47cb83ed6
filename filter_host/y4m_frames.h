// Between Y4M frames (BT.601 YUV, limited range unless the header says
// XCOLORRANGE=FULL) and the host's pixels. Mono
// frames enter with neutral chroma and leave as their luma alone.
#pragma once

#include "filter_host/y4m_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

void y4m_to_frame(const Y4mFormat& format, const Y4mFrame& in, YcFrame& out);
void frame_to_y4m(const Y4mFormat& format, const YcFrame& in, Y4mFrame& out);

}  // namespace filter_host
