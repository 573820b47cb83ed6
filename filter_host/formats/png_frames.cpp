// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/png_frames.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>

#include "colour/colour.h"
#include "frame_driver/row_bands.h"

namespace filter_host {
namespace {

// Pixels that make it worth waking a worker for a conversion.
constexpr int64_t pixels_per_span = 1 << 15;

// Grey samples are read from s[0] alone and repeated as R, G and B; at depth 16 they go through
// the 16-bit formulas, otherwise they are taken as 8-bit values.
PixelYC sample_to_yc(const uint16_t* s, bool grey, int depth) {
    const uint16_t r = s[0], g = grey ? s[0] : s[1], b = grey ? s[0] : s[2];
    if (depth == 16) {
        return colour::rgb16_to_yc({r, g, b});
    }
    return colour::rgb8_to_yc(
        {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
}

// Grey output writes one sample, the grey value derived from the converted RGB; otherwise three.
// Any alpha slot after them is left untouched.
void yc_to_sample(PixelYC yc, uint16_t* s, bool grey, int depth) {
    if (depth == 16) {
        const colour::Rgb16 rgb = colour::yc_to_rgb16(yc);
        if (grey) {
            s[0] = colour::grey16_from_rgb(rgb);
        } else {
            s[0] = rgb.r, s[1] = rgb.g, s[2] = rgb.b;
        }
        return;
    }
    const colour::Rgb8 rgb = colour::yc_to_rgb8(yc);
    if (grey) {
        s[0] = colour::grey8_from_rgb(rgb);
    } else {
        s[0] = rgb.r, s[1] = rgb.g, s[2] = rgb.b;
    }
}

// Maps each pixel's result back to an index of the original palette; returns false at the first
// colour the palette lacks, with indices then only partly written.
bool to_palette_indices(const YcFrame& frame, const PngPicture& original,
                        std::vector<uint16_t>& indices) {
    std::map<uint32_t, uint16_t> index_of;
    // Walking from the last entry down lets lower indices overwrite higher ones, so a colour
    // listed twice maps to its first index. The key packs R, G and B into 24 bits: (10, 20, 30)
    // becomes 0x0A141E.
    for (size_t i = original.palette.size(); i-- > 0;) {
        const auto& e = original.palette[i];
        index_of[uint32_t{e.r} << 16 | uint32_t{e.g} << 8 | e.b] = static_cast<uint16_t>(i);
    }
    indices.resize(frame.pixels.size());
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        const uint16_t old_index = original.samples[i];
        const colour::Rgb8 rgb = colour::yc_to_rgb8(frame.pixels[i]);
        const PaletteEntry wanted{rgb.r, rgb.g, rgb.b};
        // The pixel's own index first: palettes may repeat a colour with different alpha.
        if (old_index < original.palette.size() && original.palette[old_index] == wanted) {
            indices[i] = old_index;
            continue;
        }
        auto found = index_of.find(uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b);
        if (found == index_of.end()) {
            return false;
        }
        indices[i] = found->second;
    }
    return true;
}

PngPicture palette_to_rgb8(const YcFrame& frame, const PngPicture& original) {
    // Alpha comes from the tRNS entry of each pixel's original index; indices past the end of that
    // list are opaque (255), as PNG defines them.
    const bool alpha = !original.palette_alpha.empty();
    PngPicture out;
    out.width = original.width;
    out.height = original.height;
    out.layout = alpha ? PngLayout::rgb_alpha : PngLayout::rgb;
    out.bit_depth = 8;
    out.chunks = original.chunks;
    const int channels = channels_of(out.layout);
    out.samples.resize(frame.pixels.size() * channels);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        uint16_t* s = &out.samples[i * channels];
        yc_to_sample(frame.pixels[i], s, false, 8);
        if (alpha) {
            const uint16_t index = original.samples[i];
            s[3] = index < original.palette_alpha.size() ? original.palette_alpha[index] : 255;
        }
    }
    return out;
}

bool is_grey(PngLayout layout) {
    return layout == PngLayout::grey || layout == PngLayout::grey_alpha;
}

// Exact equality of all three components, with no tolerance.
bool same(PixelYC a, PixelYC b) {
    return a.y == b.y && a.cb == b.cb && a.cr == b.cr;
}

// Grey samples enter with chroma within one level of neutral (the 8-bit
// formulas' rounding); a result beyond that is colour the filter made.
constexpr int grey_chroma_reach = 1;

// True when any pixel's chroma lies further than grey_chroma_reach from zero: cb 2 counts as
// colour, cb -1 does not.
bool makes_colour(const YcFrame& frame) {
    for (const PixelYC& p : frame.pixels) {
        if (std::abs(p.cb) > grey_chroma_reach || std::abs(p.cr) > grey_chroma_reach) {
            return true;
        }
    }
    return false;
}

PngLayout with_colour(PngLayout layout) {
    return has_alpha(layout) ? PngLayout::rgb_alpha : PngLayout::rgb;
}
PngLayout with_alpha(PngLayout layout) {
    return is_grey(layout) ? PngLayout::grey_alpha : PngLayout::rgb_alpha;
}

// The colour samples (without alpha) of pixel i.
bool colour_equals(const uint16_t* samples, int colour_channels, const uint16_t* key) {
    // Only the first colour_channels samples are compared, so an alpha sample after them never
    // takes part.
    for (int c = 0; c < colour_channels; ++c) {
        if (samples[c] != key[c]) {
            return false;
        }
    }
    return true;
}

// A colour key still marks exactly the pixels it marked.
bool key_still_holds(const PngPicture& original, const uint16_t* old_key, const PngPicture& out,
                     const uint16_t* new_key) {
    // A grey original is compared on one sample and an RGB one on three, each side against its own
    // key; one pixel that matched before and not after, or the reverse, rejects the key.
    const int in_channels = channels_of(original.layout), out_channels = channels_of(out.layout);
    const int in_colours = is_grey(original.layout) ? 1 : 3,
              out_colours = is_grey(out.layout) ? 1 : 3;
    const size_t pixels = static_cast<size_t>(original.width) * original.height;
    for (size_t i = 0; i < pixels; ++i) {
        const bool was = colour_equals(&original.samples[i * in_channels], in_colours, old_key);
        const bool is = colour_equals(&out.samples[i * out_channels], out_colours, new_key);
        if (was != is) {
            return false;
        }
    }
    return true;
}

// Replaces the colour key by an alpha channel: transparent where the
// original matched the key, opaque elsewhere.
void key_to_alpha(const PngPicture& original, const uint16_t* old_key, PngPicture& out) {
    const int in_channels = channels_of(original.layout),
              in_colours = is_grey(original.layout) ? 1 : 3;
    const int colours = channels_of(out.layout);
    const uint16_t opaque = out.bit_depth == 16 ? 65535 : 255;
    const size_t pixels = static_cast<size_t>(original.width) * original.height;
    // Each pixel gains one channel at the end: RGB's three samples become four, the fourth 0 where
    // the original matched the old key and 255 or 65535, by depth, elsewhere.
    std::vector<uint16_t> samples(pixels * (colours + 1));
    for (size_t i = 0; i < pixels; ++i) {
        std::copy_n(&out.samples[i * colours], colours, &samples[i * (colours + 1)]);
        samples[i * (colours + 1) + colours] =
            colour_equals(&original.samples[i * in_channels], in_colours, old_key) ? 0 : opaque;
    }
    out.samples = std::move(samples);
    // With alpha added and the key dropped, no tRNS is written for this picture.
    out.layout = with_alpha(out.layout);
    out.has_transparent_colour = false;
}

// Grey or RGB, with or without alpha, at 8 or 16 bits.
PngPicture direct_colour_picture(const YcFrame& frame, const PngPicture& original) {
    const bool grey_in = is_grey(original.layout);
    // Grey stays grey only while the filter made no colour; RGB always stays RGB.
    const bool colour_out = !grey_in || makes_colour(frame);
    PngPicture out;
    out.width = original.width;
    out.height = original.height;
    out.bit_depth = original.bit_depth;
    out.layout = grey_in && colour_out ? with_colour(original.layout) : original.layout;
    for (const PngChunk& c : original.chunks) {
        // A grey picture's colour profile cannot describe RGB samples.
        if (!(grey_in && colour_out && c.type == "iCCP")) {
            out.chunks.push_back(c);
        }
    }
    const int in_channels = channels_of(original.layout), out_channels = channels_of(out.layout);
    const bool alpha = has_alpha(original.layout);
    const int depth = original.bit_depth;
    // A grey picture that stays grey keeps its one channel; one that turns
    // RGB repeats it in all three.
    const int kept_channels = grey_in && !colour_out ? 1 : 3;
    out.samples.resize(frame.pixels.size() * out_channels);
    const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(frame.pixels.size());
    // Each span writes only its own pixels' samples of out and reads only shared inputs, so spans
    // can run on separate workers.
    frame_driver::for_each_span(pixels, pixels_per_span, [&](int64_t first, int64_t last) {
        for (std::ptrdiff_t i = first; i < last; ++i) {
            const uint16_t* s = &original.samples[i * in_channels];
            uint16_t* d = &out.samples[i * out_channels];
            const PixelYC got = frame.pixels[i];
            // A pixel whose result equals the conversion of its original samples is copied as read
            // rather than recomputed from yc, so a 16-bit value survives exactly even where the
            // formulas would not return it.
            if (same(got, sample_to_yc(s, grey_in, depth))) {
                // Left as it was given: the original samples, whatever the depth.
                for (int c = 0; c < kept_channels; ++c) {
                    // When grey turns RGB, kept_channels is 3 and s[0] fills all three samples.
                    d[c] = s[grey_in ? 0 : c];
                }
            } else {
                yc_to_sample(got, d, !colour_out, depth);
            }
            if (alpha) {
                // Alpha is the last channel on both sides and is copied untouched.
                d[out_channels - 1] = s[in_channels - 1];
            }
        }
    });
    if (original.has_transparent_colour) {
        const uint16_t* old_key = original.transparent_colour;
        // A grey key is repeated as R = G = B so it can be compared with RGB output once the
        // picture turned colour.
        uint16_t new_key[3] = {old_key[0], grey_in ? old_key[0] : old_key[1],
                               grey_in ? old_key[0] : old_key[2]};
        // The key is kept only while it marks exactly the same pixels; otherwise key_to_alpha
        // turns it into an alpha channel.
        if (key_still_holds(original, old_key, out, new_key)) {
            out.has_transparent_colour = true;
            std::copy_n(new_key, 3, out.transparent_colour);
        } else {
            key_to_alpha(original, old_key, out);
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
    // This form fills a frame the caller holds, sized here to the picture.
    frame.resize(static_cast<int>(picture.width), static_cast<int>(picture.height));
    const int channels = channels_of(picture.layout);
    const bool grey = picture.layout == PngLayout::grey || picture.layout == PngLayout::grey_alpha;
    const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(frame.pixels.size());
    if (picture.layout == PngLayout::palette) {
        frame_driver::for_each_span(pixels, pixels_per_span, [&](int64_t first, int64_t last) {
            for (std::ptrdiff_t i = first; i < last; ++i) {
                const uint16_t index = picture.samples[i];
                const PaletteEntry e =
                    index < picture.palette.size() ? picture.palette[index] : PaletteEntry{0, 0, 0};
                frame.pixels[i] = colour::rgb8_to_yc({e.r, e.g, e.b});
            }
        });
        return;
    }
    frame_driver::for_each_span(pixels, pixels_per_span, [&](int64_t first, int64_t last) {
        for (std::ptrdiff_t i = first; i < last; ++i) {
            // Each pixel starts channels samples after the previous one; sample_to_yc reads only
            // the colour samples, so alpha never enters the frame.
            frame.pixels[i] = sample_to_yc(&picture.samples[i * channels], grey, picture.bit_depth);
        }
    });
}

PngPicture frame_to_picture(const YcFrame& frame, const PngPicture& original) {
    if (original.layout == PngLayout::palette) {
        PngPicture out = original;
        // out begins as a full copy of the original, so only its samples change when every colour
        // is found.
        if (to_palette_indices(frame, original, out.samples)) {
            return out;
        }
        // The fallback is built afresh from frame, so indices written into out before the failure
        // are not used.
        return palette_to_rgb8(frame, original);
    }
    return direct_colour_picture(frame, original);
}

PngPicture frame_to_rgb_picture(const YcFrame& frame, int depth) {
    // Samples are written through the formulas at depth; the picture gets no chunks, alpha or
    // transparent colour.
    PngPicture out;
    out.width = static_cast<uint32_t>(frame.width);
    out.height = static_cast<uint32_t>(frame.height);
    out.layout = PngLayout::rgb;
    out.bit_depth = depth;
    out.samples.resize(frame.pixels.size() * 3);
    const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(frame.pixels.size());
    frame_driver::for_each_span(pixels, pixels_per_span, [&](int64_t first, int64_t last) {
        for (std::ptrdiff_t i = first; i < last; ++i) {
            yc_to_sample(frame.pixels[i], &out.samples[i * 3], false, depth);
        }
    });
    return out;
}

}  // namespace filter_host
