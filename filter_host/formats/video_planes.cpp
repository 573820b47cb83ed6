// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/video_planes.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "filter_host/host_error.h"

namespace filter_host {

// A format is copied as it is only if its descriptor rules out big-endian, palette, bitstream,
// hardware, RGB, alpha and float formats. For example, yuv420p10le has three components of depth
// 10 with step 2 and chroma shifts of 1 and 1, so it gives c420 at 10 bits.
std::optional<PlanarLayout> planar_layout(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                           AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA |
                           AV_PIX_FMT_FLAG_FLOAT))) {
        return std::nullopt;
    }
    // Only one component (grey) or three (Y, Cb, Cr) are accepted.
    if (d->nb_components != 1 && d->nb_components != 3) {
        return std::nullopt;
    }
    const int bits = d->comp[0].depth;
    if (bits < 8 || bits > 16) {
        return std::nullopt;
    }
    for (int c = 0; c < d->nb_components; ++c) {
        const AVComponentDescriptor& comp = d->comp[c];
        // Each component must sit alone in its own plane with no shift or offset. Its step, the
        // byte distance between samples, must be one byte up to 8 bits and two above. Semi-planar
        // formats such as nv12, which share a chroma plane, fail this check.
        if (comp.plane != c || comp.shift != 0 || comp.offset != 0 || comp.depth != bits ||
            comp.step != (bits > 8 ? 2 : 1)) {
            return std::nullopt;
        }
    }
    if (d->nb_components == 1) {
        return PlanarLayout{ChromaLayout::mono, bits};
    }
    // The chroma shifts 0/0, 1/0 and 1/1 map to 4:4:4, 4:2:2 and 4:2:0. Any other pair, such as
    // 4:1:1 with 2/0, is refused.
    if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) {
        return PlanarLayout{ChromaLayout::c444, bits};
    }
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0) {
        return PlanarLayout{ChromaLayout::c422, bits};
    }
    if (d->log2_chroma_w == 1 && d->log2_chroma_h == 1) {
        return PlanarLayout{ChromaLayout::c420, bits};
    }
    return std::nullopt;
}

// The name is built and then looked up, so 4:2:2 at 10 bits becomes "yuv422p10le". A depth that
// has no such named format gives AV_PIX_FMT_NONE.
AVPixelFormat pixel_format_of(ChromaLayout layout, int bits) {
    std::string name;
    switch (layout) {
        case ChromaLayout::mono:
            name = "gray";
            break;
        case ChromaLayout::c420:
            name = "yuv420p";
            break;
        case ChromaLayout::c422:
            name = "yuv422p";
            break;
        case ChromaLayout::c444:
            name = "yuv444p";
            break;
    }
    if (bits > 8) {
        name += std::to_string(bits) + "le";
    }
    return av_get_pix_fmt(name.c_str());
}

// The depth is that of the deepest component and is never below 8. RGB and palette formats become
// 4:4:4 so that no colour resolution is lost. Formats with at most two components become grey,
// dropping any alpha. Any other subsampling, such as 4:1:1, also becomes 4:4:4.
AVPixelFormat filtering_format(AVPixelFormat format) {
    if (planar_layout(format)) {
        return format;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d) {
        return AV_PIX_FMT_NONE;
    }
    int depth = 8;
    for (int c = 0; c < d->nb_components; ++c) {
        depth = std::max(depth, d->comp[c].depth);
    }
    const bool rgb = (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
    const bool gray = !rgb && d->nb_components <= 2;
    ChromaLayout layout = ChromaLayout::c444;
    if (gray) {
        layout = ChromaLayout::mono;
    } else if (!rgb && d->log2_chroma_w == 1 && d->log2_chroma_h == 1) {
        layout = ChromaLayout::c420;
    } else if (!rgb && d->log2_chroma_w == 1 && d->log2_chroma_h == 0) {
        layout = ChromaLayout::c422;
    }
    // The depths that have a planar format of every layout.
    for (const int bits : {8, 10, 12, 16}) {
        if (depth <= bits) {
            return pixel_format_of(layout, bits);
        }
    }
    return pixel_format_of(layout, 16);
}

// A format that is not planar falls back to PlanarLayout's defaults, 4:2:0 at 8 bits. A siting
// token is written only for 8-bit 4:2:0. Unspecified siting is written as 420jpeg.
std::string y4m_header_tokens(AVPixelFormat format, int width, int height, AVRational rate,
                              AVRational aspect, AVFieldOrder order, AVColorRange range,
                              AVChromaLocation siting) {
    const PlanarLayout p = planar_layout(format).value_or(PlanarLayout{});
    std::string colour;
    switch (p.layout) {
        case ChromaLayout::mono:
            colour = "mono";
            break;
        case ChromaLayout::c420:
            colour = p.bits > 8                       ? "420p"
                     : siting == AVCHROMA_LOC_TOPLEFT ? "420paldv"
                     : siting == AVCHROMA_LOC_LEFT    ? "420mpeg2"
                                                      : "420jpeg";
            break;
        case ChromaLayout::c422:
            colour = p.bits > 8 ? "422p" : "422";
            break;
        case ChromaLayout::c444:
            colour = p.bits > 8 ? "444p" : "444";
            break;
    }
    // Deeper samples carry their depth in the token, as in "C420p10" or "C444p16".
    if (p.bits > 8) {
        colour += std::to_string(p.bits);
    }
    // A rate that is unknown or not positive is written as 25:1. An unknown aspect is written as
    // A0:0.
    if (rate.num <= 0 || rate.den <= 0) {
        rate = {25, 1};
    }
    if (aspect.num <= 0 || aspect.den <= 0) {
        aspect = {0, 0};
    }
    // TT and TB give 't', and BB and BT give 'b'. Progressive and unknown field orders are both
    // written as 'p'.
    const char interlacing = order == AV_FIELD_TT || order == AV_FIELD_TB   ? 't'
                             : order == AV_FIELD_BB || order == AV_FIELD_BT ? 'b'
                                                                            : 'p';
    char text[128];
    std::snprintf(text, sizeof text, "W%d H%d F%d:%d I%c A%d:%d C", width, height, rate.num,
                  rate.den, interlacing, aspect.num, aspect.den);
    std::string tokens = text + colour;
    // Full range is taken either from the range tag or from the yuvj formats, which imply it.
    const bool full = range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                      format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    if (full) {
        tokens += " XCOLORRANGE=FULL";
    }
    return tokens;
}

// scaler_ stays null when every frame was copied directly, and sws_freeContext accepts null.
PlaneCopier::~PlaneCopier() {
    sws_freeContext(scaler_);
}

void PlaneCopier::to_y4m(const AVFrame& in, const Y4mFormat& format, AVPixelFormat target,
                         Y4mFrame& out, const std::string& name) {
    const int bytes = format.sample_bytes();
    for (int p = 0; p < format.plane_count(); ++p) {
        out.planes[p].resize(format.plane_bytes(p));
    }
    out.beyond_depth = false;
    const auto source = static_cast<AVPixelFormat>(in.format);
    uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int p = 0; p < format.plane_count(); ++p) {
        planes[p] = out.planes[p].data();
        // The strides are tightly packed, with no padding. For example, a 1920-wide 10-bit luma
        // plane has a stride of 3840 bytes.
        strides[p] = (p == 0 ? format.width : format.chroma_width()) * bytes;
    }
    // The copy goes row by row because the decoder's linesize may include padding beyond the
    // packed stride.
    if (source == target && in.width == format.width && in.height == format.height) {
        for (int p = 0; p < format.plane_count(); ++p) {
            const int rows = p == 0 ? format.height : format.chroma_height();
            for (int y = 0; y < rows; ++y) {
                std::memcpy(planes[p] + static_cast<ptrdiff_t>(y) * strides[p],
                            in.data[p] + static_cast<ptrdiff_t>(y) * in.linesize[p],
                            static_cast<size_t>(strides[p]));
            }
        }
        return;
    }
    // A frame of another format or size (a stream that changes either part
    // way) is brought to the stream's first as a Y4M pipe would bring it.
    scaler_ = sws_getCachedContext(
        scaler_, in.width, in.height, source, format.width, format.height, target,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT, nullptr, nullptr,
        nullptr);
    if (!scaler_) {
        fail(name, std::string("cannot convert its frames from ") +
                       (av_get_pix_fmt_name(source) ? av_get_pix_fmt_name(source) : "?") + " to " +
                       av_get_pix_fmt_name(target));
    }
    // The whole source height goes in a single call, straight into the resized packed planes.
    sws_scale(scaler_, in.data, in.linesize, 0, in.height, planes, strides);
}

void y4m_planes_into(const Y4mFormat& format, const Y4mFrame& in, AVFrame& out) {
    for (int p = 0; p < format.plane_count(); ++p) {
        // The encoder reads but never writes them.
        out.data[p] = const_cast<uint8_t*>(in.planes[p].data());
        // These strides must match the packed ones that to_y4m writes, so that both functions read
        // the planes the same way.
        out.linesize[p] = (p == 0 ? format.width : format.chroma_width()) * format.sample_bytes();
    }
    out.width = format.width;
    out.height = format.height;
}

}  // namespace filter_host
