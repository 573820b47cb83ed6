/*
 * Converts decoded PNG pictures to the host's YC frames and back. picture_to_frame reads grey, RGB
 * or palette samples into PixelYC. frame_to_picture writes a filtered frame over a copy of the
 * original picture, so its layout, depth and alpha samples survive. A palette picture keeps its
 * palette when every filtered colour is already in it; otherwise it becomes 8-bit RGB, with alpha
 * taken from the palette's transparency if it has any. frame_to_rgb_picture builds a new RGB
 * picture of a chosen depth from a frame alone.
 */
#include "filter_host/png_frames.h"

#include <map>

#include "filter_host/colour.h"

namespace filter_host {
namespace {

// Grey layouts repeat their one sample as R, G and B. Any depth other than 16 is read as 8-bit
// values.
PixelYC sample_to_yc(const uint16_t* s, bool grey, int depth) {
    const uint16_t r = s[0], g = grey ? s[0] : s[1], b = grey ? s[0] : s[2];
    if (depth == 16) return rgb16_to_yc({r, g, b});
    return rgb8_to_yc({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
}

// Writes only the colour channels, so an alpha sample after them keeps its old value. A grey
// target gets one grey value made from the RGB.
void yc_to_sample(PixelYC yc, uint16_t* s, bool grey, int depth) {
    if (depth == 16) {
        const Rgb16 rgb = yc_to_rgb16(yc);
        if (grey) {
            s[0] = grey16_from_rgb(rgb);
        } else {
            s[0] = rgb.r, s[1] = rgb.g, s[2] = rgb.b;
        }
        return;
    }
    const Rgb8 rgb = yc_to_rgb8(yc);
    if (grey) {
        s[0] = grey8_from_rgb(rgb);
    } else {
        s[0] = rgb.r, s[1] = rgb.g, s[2] = rgb.b;
    }
}

// Matches each pixel to a palette index by exact 8-bit RGB. Returns false at the first colour not
// in the palette, leaving indices partly written.
bool to_palette_indices(const YcFrame& frame, const PngPicture& original, std::vector<uint16_t>& indices) {
    std::map<uint32_t, uint16_t> index_of;
    // The map is filled from the last entry down, so for a colour that repeats it keeps the lowest
    // index.
    for (size_t i = original.palette.size(); i-- > 0;) {
        const auto& e = original.palette[i];
        index_of[uint32_t{e.r} << 16 | uint32_t{e.g} << 8 | e.b] = static_cast<uint16_t>(i);
    }
    indices.resize(frame.pixels.size());
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        const uint16_t old_index = original.samples[i];
        const Rgb8 rgb = yc_to_rgb8(frame.pixels[i]);
        const PaletteEntry wanted{rgb.r, rgb.g, rgb.b};
        // The pixel's own index first: palettes may repeat a colour with different alpha.
        if (old_index < original.palette.size() && original.palette[old_index] == wanted) {
            indices[i] = old_index;
            continue;
        }
        auto found = index_of.find(uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b);
        if (found == index_of.end()) return false;
        indices[i] = found->second;
    }
    return true;
}

PngPicture palette_to_rgb8(const YcFrame& frame, const PngPicture& original) {
    const bool alpha = !original.palette_alpha.empty();
    PngPicture out;
    out.width = original.width;
    out.height = original.height;
    out.layout = alpha ? PngLayout::rgb_alpha : PngLayout::rgb;
    out.bit_depth = 8;
    const int channels = channels_of(out.layout);
    out.samples.resize(frame.pixels.size() * channels);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        uint16_t* s = &out.samples[i * channels];
        yc_to_sample(frame.pixels[i], s, false, 8);
        if (alpha) {
            const uint16_t index = original.samples[i];
            // Indices past the transparency list are opaque (255), as PNG's tRNS gives alpha only
            // to the first entries.
            s[3] = index < original.palette_alpha.size() ? original.palette_alpha[index] : 255;
        }
    }
    return out;
}

}  // namespace

YcFrame picture_to_frame(const PngPicture& picture) {
    YcFrame frame;
    picture_to_frame(picture, frame);
    return frame;
}

void picture_to_frame(const PngPicture& picture, YcFrame& frame) {
    // resize keeps the buffer when the size is unchanged, so refilling one frame allocates
    // nothing.
    frame.resize(static_cast<int>(picture.width), static_cast<int>(picture.height));
    const int channels = channels_of(picture.layout);
    const bool grey = picture.layout == PngLayout::grey || picture.layout == PngLayout::grey_alpha;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        if (picture.layout == PngLayout::palette) {
            const uint16_t index = picture.samples[i];
            // An index past the palette is read as black.
            const PaletteEntry e = index < picture.palette.size() ? picture.palette[index] : PaletteEntry{0, 0, 0};
            frame.pixels[i] = rgb8_to_yc({e.r, e.g, e.b});
        } else {
            frame.pixels[i] = sample_to_yc(&picture.samples[i * channels], grey, picture.bit_depth);
        }
    }
}

PngPicture frame_to_picture(const YcFrame& frame, const PngPicture& original) {
    if (original.layout == PngLayout::palette) {
        PngPicture out = original;
        // Only the samples become the new indices; the palette and its transparency stay as they
        // were.
        if (to_palette_indices(frame, original, out.samples)) return out;
        return palette_to_rgb8(frame, original);
    }
    PngPicture out = original;  // keeps alpha and transparency as they came
    const int channels = channels_of(original.layout);
    const bool grey = original.layout == PngLayout::grey || original.layout == PngLayout::grey_alpha;
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        yc_to_sample(frame.pixels[i], &out.samples[i * channels], grey, original.bit_depth);
    return out;
}

PngPicture frame_to_rgb_picture(const YcFrame& frame, int depth) {
    PngPicture out;
    out.width = static_cast<uint32_t>(frame.width);
    out.height = static_cast<uint32_t>(frame.height);
    out.layout = PngLayout::rgb;
    out.bit_depth = depth;
    out.samples.resize(frame.pixels.size() * 3);
    // Each pixel writes only its own three samples, so threads never write the same element.
    const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(frame.pixels.size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < pixels; ++i) yc_to_sample(frame.pixels[i], &out.samples[i * 3], false, depth);
    return out;
}

}  // namespace filter_host
