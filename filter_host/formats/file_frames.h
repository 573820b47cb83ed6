// SPDX-License-Identifier: GPL-2.0-or-later
// The file data of one frame of each format, as the sources read it and the
// sinks write it: shared by sources and sinks, so that a sink of the same
// format as its source can keep what the filter left alone.
#pragma once

#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/png_io.h"
#include "filter_host/formats/y4m_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

struct Y4mFileFrame final : FileFrame {
    Y4mFrame frame;
};

struct PngFileFrame final : FileFrame {
    PngPicture picture;
};

struct Yc48FileFrame final : FileFrame {
    YcFrame pixels;
};

}  // namespace filter_host
