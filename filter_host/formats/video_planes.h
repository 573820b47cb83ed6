// SPDX-License-Identifier: GPL-2.0-or-later
// Decoded video frames as the host's Y4M frames and back. A frame whose pixel
// format is planar YUV or grey, little-endian, 8 to 16 bits, is copied plane
// by plane as it is; any other (RGB, palettes, packed and semi-planar YUV,
// 4:1:1) is converted first into the nearest of those, at its own depth.
#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <optional>
#include <string>

#include "filter_host/formats/y4m_io.h"

struct SwsContext;

namespace filter_host {

// The layout and depth of a pixel format that is copied as it is; none for
// the others.
struct PlanarLayout {
    ChromaLayout layout = ChromaLayout::c420;
    int bits = 8;
};
std::optional<PlanarLayout> planar_layout(AVPixelFormat format);

// The format a frame of `format` is filtered in: itself where it is planar,
// else the nearest planar YUV or grey format at its depth.
AVPixelFormat filtering_format(AVPixelFormat format);

// The planar format of a layout and depth (yuv420p10le for 4:2:0 at 10 bits).
AVPixelFormat pixel_format_of(ChromaLayout layout, int bits);

// The Y4M stream header (without "YUV4MPEG2") of frames in planar `format`:
// its chroma siting and range as a Y4M writer tags them, so that the frames
// filter as they would through a Y4M pipe.
std::string y4m_header_tokens(AVPixelFormat format, int width, int height, AVRational rate,
                              AVRational aspect, AVFieldOrder order, AVColorRange range,
                              AVChromaLocation siting);

// Frames into `format` (a planar one) at a fixed size, converting where they
// are not in it already.
class PlaneCopier {
public:
    PlaneCopier() = default;
    ~PlaneCopier();
    PlaneCopier(const PlaneCopier&) = delete;
    PlaneCopier& operator=(const PlaneCopier&) = delete;

    // Throws HostError naming `name` when the libraries cannot convert it.
    void to_y4m(const AVFrame& in, const Y4mFormat& format, AVPixelFormat target, Y4mFrame& out,
                const std::string& name);

private:
    SwsContext* scaler_ = nullptr;
};

// Points `out`'s planes at `in`'s samples (no copy): `out` is valid while
// `in` is, and its buffers are not reference-counted, so that an encoder
// that keeps it copies it.
void y4m_planes_into(const Y4mFormat& format, const Y4mFrame& in, AVFrame& out);

}  // namespace filter_host
