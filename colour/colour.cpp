// SPDX-License-Identifier: GPL-2.0-or-later
#include "colour/colour.h"

#include <algorithm>

namespace colour {
namespace {

int32_t clamp_int(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// Division rounding half up, correct for negative numerators too.
int64_t round_div(int64_t numerator, int64_t denominator) {
    int64_t twice = 2 * numerator + denominator;
    int64_t d = 2 * denominator;
    int64_t q = twice / d;
    return (twice % d != 0 && twice < 0) ? q - 1 : q;
}

int16_t to_level(int64_t v) {
    return static_cast<int16_t>(clamp_int(v, INT16_MIN, INT16_MAX));
}

// BT.601 luma times 1000, from samples of any range.
int64_t luma_times_1000(int64_t r, int64_t g, int64_t b) {
    return 299 * r + 587 * g + 114 * b;
}

struct LimitedRange {
    int64_t black, luma_span, centre, chroma_span, max_sample;
};

LimitedRange limited_range(int bits) {
    const int64_t scale = int64_t{1} << (bits - 8);
    return {16 * scale, 219 * scale, 128 * scale, 224 * scale, (int64_t{1} << bits) - 1};
}

}  // namespace

namespace {

// The 8-bit formulas, sample by sample, written once for the single pixel
// and for runs: each term is rounded on its own, as the host's own
// conversion does.
inline int32_t luma_of_rgb8(int32_t r, int32_t g, int32_t b) {
    return ((4918 * r + 354) >> 10) + ((9655 * g + 585) >> 10) + ((1875 * b + 523) >> 10);
}
inline int32_t blue_difference_of_rgb8(int32_t r, int32_t g, int32_t b) {
    return ((-2775 * r + 240) >> 10) + ((-5449 * g + 515) >> 10) + ((8224 * b + 256) >> 10);
}
inline int32_t red_difference_of_rgb8(int32_t r, int32_t g, int32_t b) {
    return ((8224 * r + 256) >> 10) + ((-6887 * g + 110) >> 10) + ((-1337 * b + 646) >> 10);
}
inline int32_t red8_of(int32_t y, int32_t, int32_t cr) {
    return std::clamp((255 * y + ((((22881 * cr) >> 16) + 3) << 10)) >> 12, 0, 255);
}
inline int32_t green8_of(int32_t y, int32_t cb, int32_t cr) {
    return std::clamp((255 * y + ((((-5616 * cb) >> 16) + ((-11655 * cr) >> 16) + 3) << 10)) >> 12,
                      0, 255);
}
inline int32_t blue8_of(int32_t y, int32_t cb, int32_t) {
    return std::clamp((255 * y + ((((28919 * cb) >> 16) + 3) << 10)) >> 12, 0, 255);
}

// Runs are converted a block at a time through planar 16-bit rows, which the
// compiler turns into vector code; packed pixels it leaves one at a time.
constexpr size_t block_pixels = 64;

}  // namespace

PixelYC rgb8_to_yc(Rgb8 rgb) {
    return {static_cast<int16_t>(luma_of_rgb8(rgb.r, rgb.g, rgb.b)),
            static_cast<int16_t>(blue_difference_of_rgb8(rgb.r, rgb.g, rgb.b)),
            static_cast<int16_t>(red_difference_of_rgb8(rgb.r, rgb.g, rgb.b))};
}

Rgb8 yc_to_rgb8(PixelYC yc) {
    return {static_cast<uint8_t>(red8_of(yc.y, yc.cb, yc.cr)),
            static_cast<uint8_t>(green8_of(yc.y, yc.cb, yc.cr)),
            static_cast<uint8_t>(blue8_of(yc.y, yc.cb, yc.cr))};
}

void rgba8_to_yc(const uint8_t* rgba, PixelYC* yc, size_t pixels) {
    for (size_t start = 0; start < pixels; start += block_pixels) {
        const size_t count = std::min(block_pixels, pixels - start);
        const uint8_t* in = rgba + 4 * start;
        int16_t r[block_pixels] = {}, g[block_pixels] = {}, b[block_pixels] = {};
        for (size_t i = 0; i < count; ++i) {
            r[i] = in[4 * i], g[i] = in[4 * i + 1], b[i] = in[4 * i + 2];
        }
        int16_t y[block_pixels], cb[block_pixels], cr[block_pixels];
        for (size_t i = 0; i < block_pixels; ++i) {
            y[i] = static_cast<int16_t>(luma_of_rgb8(r[i], g[i], b[i]));
            cb[i] = static_cast<int16_t>(blue_difference_of_rgb8(r[i], g[i], b[i]));
            cr[i] = static_cast<int16_t>(red_difference_of_rgb8(r[i], g[i], b[i]));
        }
        for (size_t i = 0; i < count; ++i) {
            yc[start + i] = {y[i], cb[i], cr[i]};
        }
    }
}

void yc_to_rgba8(const PixelYC* yc, const uint8_t* alpha_source, uint8_t* rgba, size_t pixels) {
    for (size_t start = 0; start < pixels; start += block_pixels) {
        const size_t count = std::min(block_pixels, pixels - start);
        int16_t y[block_pixels] = {}, cb[block_pixels] = {}, cr[block_pixels] = {};
        uint8_t alpha[block_pixels];
        for (size_t i = 0; i < count; ++i) {
            const PixelYC p = yc[start + i];
            y[i] = p.y, cb[i] = p.cb, cr[i] = p.cr;
            alpha[i] = alpha_source[4 * (start + i) + 3];
        }
        uint8_t r[block_pixels], g[block_pixels], b[block_pixels];
        for (size_t i = 0; i < block_pixels; ++i) {
            r[i] = static_cast<uint8_t>(red8_of(y[i], cb[i], cr[i]));
            g[i] = static_cast<uint8_t>(green8_of(y[i], cb[i], cr[i]));
            b[i] = static_cast<uint8_t>(blue8_of(y[i], cb[i], cr[i]));
        }
        uint8_t* out = rgba + 4 * start;
        for (size_t i = 0; i < count; ++i) {
            out[4 * i] = r[i], out[4 * i + 1] = g[i], out[4 * i + 2] = b[i],
                    out[4 * i + 3] = alpha[i];
        }
    }
}

PixelYC rgb16_to_yc(Rgb16 rgb) {
    const int64_t luma = luma_times_1000(rgb.r, rgb.g, rgb.b);
    const int64_t full = 65535;
    return {to_level(round_div(luma * 4096, 1000 * full)),
            to_level(round_div((1000 * int64_t{rgb.b} - luma) * 4096, 1772 * full)),
            to_level(round_div((1000 * int64_t{rgb.r} - luma) * 4096, 1402 * full))};
}

Rgb16 yc_to_rgb16(PixelYC yc) {
    const int64_t y = yc.y, cb = yc.cb, cr = yc.cr;
    const int64_t denominator = 4096 * int64_t{1000000};
    auto sample = [&](int64_t millionths) {
        return static_cast<uint16_t>(
            clamp_int(round_div(millionths * 65535, denominator), 0, 65535));
    };
    return {sample(1000000 * y + 1402000 * cr), sample(1000000 * y - 344136 * cb - 714136 * cr),
            sample(1000000 * y + 1772000 * cb)};
}

uint8_t grey8_from_rgb(Rgb8 rgb) {
    return static_cast<uint8_t>(round_div(luma_times_1000(rgb.r, rgb.g, rgb.b), 1000));
}

uint16_t grey16_from_rgb(Rgb16 rgb) {
    return static_cast<uint16_t>(round_div(luma_times_1000(rgb.r, rgb.g, rgb.b), 1000));
}

int16_t limited_luma_to_yc(uint32_t sample, int bits) {
    const int32_t v = static_cast<int32_t>(sample);
    if (bits == 8) {
        return static_cast<int16_t>(((v * 1197) >> 6) - 299);
    }
    const LimitedRange range = limited_range(bits);
    return to_level(round_div((v - range.black) * 4096, range.luma_span));
}

int16_t limited_chroma_to_yc(uint32_t sample, int bits) {
    const int32_t v = static_cast<int32_t>(sample);
    if (bits == 8) {
        return static_cast<int16_t>(((v - 128) * 4681 + 164) >> 8);
    }
    const LimitedRange range = limited_range(bits);
    return to_level(round_div((v - range.centre) * 4096, range.chroma_span));
}

uint32_t yc_to_limited_luma(int32_t level, int bits) {
    if (bits == 8) {
        return static_cast<uint32_t>(clamp_int(((level * 219 + 383) >> 12) + 16, 0, 255));
    }
    const LimitedRange range = limited_range(bits);
    return static_cast<uint32_t>(clamp_int(
        round_div(int64_t{level} * range.luma_span, 4096) + range.black, 0, range.max_sample));
}

uint32_t yc_to_limited_chroma(int32_t level, int bits) {
    if (bits == 8) {
        return static_cast<uint32_t>(clamp_int((((level + 2048) * 7 + 66) >> 7) + 16, 0, 255));
    }
    const LimitedRange range = limited_range(bits);
    return static_cast<uint32_t>(clamp_int(
        round_div(int64_t{level} * range.chroma_span, 4096) + range.centre, 0, range.max_sample));
}

void yc_to_limited_luma8_row(const int16_t* levels, uint8_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const int32_t v = ((levels[i] * 219 + 383) >> 12) + 16;
        samples[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void yc_to_limited_chroma8_row(const int16_t* levels, uint8_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const int32_t v = (((levels[i] + 2048) * 7 + 66) >> 7) + 16;
        samples[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int16_t full_luma_to_yc(uint32_t sample, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    return to_level(round_div(int64_t{sample} * 4096, max_sample));
}

int16_t full_chroma_to_yc(uint32_t sample, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    return to_level(round_div((int64_t{sample} - (int64_t{1} << (bits - 1))) * 4096, max_sample));
}

uint32_t yc_to_full_luma(int32_t level, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    return static_cast<uint32_t>(
        clamp_int(round_div(int64_t{level} * max_sample, 4096), 0, max_sample));
}

uint32_t yc_to_full_chroma(int32_t level, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    const int64_t centre = int64_t{1} << (bits - 1);
    return static_cast<uint32_t>(
        clamp_int(round_div(int64_t{level} * max_sample, 4096) + centre, 0, max_sample));
}

}  // namespace colour
