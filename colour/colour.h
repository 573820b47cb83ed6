// SPDX-License-Identifier: GPL-2.0-or-later
// Conversions between file sample values and the host's PixelYC levels
// (Y 0..4096, Cb/Cr -2048..2048, BT.601). The 8-bit forms are the host's own
// integer formulas (yc48_kernels/rgb8_levels.h); the deeper forms
// follow the same BT.601 mapping at their own precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace colour {

struct Rgb8 {
    uint8_t r, g, b;
};

struct Rgb16 {
    uint16_t r, g, b;
};

// Full-range 8-bit RGB.
PixelYC rgb8_to_yc(Rgb8 rgb);
Rgb8 yc_to_rgb8(PixelYC yc);

// The same two formulas over runs of packed R, G, B, A bytes, by the
// kernel layer's RGBA kernels (yc48_kernels/rgba_kernels.h). Alpha has no
// place in YC48: the way back copies it from `alpha_source`, which may be
// `rgba` itself.
void rgba8_to_yc(const uint8_t* rgba, PixelYC* yc, size_t pixels);
void yc_to_rgba8(const PixelYC* yc, const uint8_t* alpha_source, uint8_t* rgba, size_t pixels);

// Full-range 16-bit RGB. A round trip moves a sample by at most
// max_rgb16_round_trip_error: YC48 keeps about 16 times fewer levels.
PixelYC rgb16_to_yc(Rgb16 rgb);
Rgb16 yc_to_rgb16(PixelYC yc);

// Grey is carried as R = G = B; back from RGB it takes the BT.601 luma.
uint8_t grey8_from_rgb(Rgb8 rgb);
uint16_t grey16_from_rgb(Rgb16 rgb);

// Limited-range ("studio swing") YUV samples of 8 to 16 bits: black 16 << (bits - 8),
// white 235 << (bits - 8), chroma centre 128 << (bits - 8). Values outside the
// nominal range are kept as far as int16_t and the sample depth allow.
int16_t limited_luma_to_yc(uint32_t sample, int bits);
int16_t limited_chroma_to_yc(uint32_t sample, int bits);
uint32_t yc_to_limited_luma(int32_t level, int bits);
uint32_t yc_to_limited_chroma(int32_t level, int bits);

// The 8-bit limited-range formulas above over rows of `count` values, for
// the host's per-frame conversions (the compiler vectorises them), written
// as the file's bytes.
void yc_to_limited_luma8_row(const int16_t* levels, uint8_t* samples, int count);
void yc_to_limited_chroma8_row(const int16_t* levels, uint8_t* samples, int count);

// Full-range YUV samples of 8 to 16 bits, as ffmpeg marks with
// XCOLORRANGE=FULL (grey video in particular): 0 is black, 2^bits - 1 white,
// chroma centred on 2^(bits - 1) with the same span as luma.
int16_t full_luma_to_yc(uint32_t sample, int bits);
int16_t full_chroma_to_yc(uint32_t sample, int bits);
uint32_t yc_to_full_luma(int32_t level, int bits);
uint32_t yc_to_full_chroma(int32_t level, int bits);

// Full-range 16-bit samples lose up to half a YC48 step, 65535 / 4096 / 2 = 8 codes.
inline constexpr int max_full16_round_trip_error = 8;

// Largest distance between a 16-bit limited-range sample and its round trip
// through YC48: half a YC48 step (219 * 256 / 4096 / 2 = 6.84 luma codes,
// 224 * 256 / 4096 / 2 = 7 chroma codes), rounded.
inline constexpr int max_limited16_round_trip_error = 7;

// Half a YC48 step in each of Y, Cb and Cr carried through the BT.601 matrix
// ((0.5 + 0.886) * 65535 / 4096 = 22.2 codes for B, the worst channel) plus the
// final rounding, which cannot carry it past 22.
inline constexpr int max_rgb16_round_trip_error = 22;

}  // namespace colour
