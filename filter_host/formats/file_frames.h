// SPDX-License-Identifier: GPL-2.0-or-later
// The file data of one frame of each format, as the sources read it and the
// sinks write it: shared by sources and sinks, so that a sink of the same
// format as its source can keep what the filter left alone.
#pragma once

#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/libav.h"
#include "filter_host/formats/png_io.h"
#include "filter_host/formats/y4m_frames.h"
#include "filter_host/formats/y4m_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

struct Y4mFileFrame : FileFrame {
    Y4mFrame frame;
};

// A decoded video frame: its samples as a Y4M frame's, and its time in the
// stream's units and properties (colour tags, field order, side data) as
// the decoder gave them, for the video output that encodes it again.
struct VideoFileFrame final : Y4mFileFrame {
    int64_t pts = 0;
    int64_t duration = 0;
    libav::Frame properties = libav::make_frame();
};

struct PngFileFrame final : FileFrame {
    PngPicture picture;
};

struct Yc48FileFrame final : FileFrame {
    YcFrame pixels;
};

// A Y4M sink's frame made from the filtered pixels. When the source is the
// same Y4M stream, its frame keeps the samples the filter left alone and its
// frame parameters.
inline void y4m_frame_from_pixels(const Y4mConversion& conversion, const YcFrame& pixels,
                                  const FileFrame& from, bool same_stream, FileFrame& out,
                                  ConversionScratch& scratch) {
    Y4mFrame& frame = static_cast<Y4mFileFrame&>(out).frame;
    const Y4mFrame* original =
        same_stream ? &static_cast<const Y4mFileFrame&>(from).frame : nullptr;
    frame_to_y4m(conversion, pixels, original, frame, scratch);
    frame.parameters = original ? original->parameters : std::string();
}

}  // namespace filter_host
