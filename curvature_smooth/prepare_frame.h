// Makes work_frame agree with edit_frame wherever no pass writes, once per
// call, so that the passes can alternate between the two buffers without
// copying anything but their own output.
#pragma once

#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// Copies every pixel of the frame from edit_frame to work_frame: luminance
// passes write only Y of the interior, so chroma and the border must already
// agree in both buffers.
void prepare_luma_only(const FrameInfo& frame);

// Copies the border (rows 0 and height - 1, columns 0 and width - 1) from
// edit_frame to work_frame: full-pixel passes write every other pixel.
void prepare_borders(const FrameInfo& frame);

}  // namespace curvature_smooth
