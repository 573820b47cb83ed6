// SPDX-License-Identifier: GPL-2.0-or-later
// Brings subsampled chroma to full resolution before the filter and back after
// it, one axis at a time, on YC levels. Each pair is chosen so that going up
// and straight back down returns every chroma sample exactly; chroma that a
// filter leaves alone therefore survives a run unchanged.
//
//  - Co-sited samples (on the first of the pixels they cover): up, each sample
//    is kept at its own pixel and the pixel between two samples takes their
//    mean (linear interpolation); down, the sample at its own pixel is taken.
//  - Centred samples (between the pixels they cover): up, the two pixels take
//    the sample minus and plus a quarter of its local slope, the central
//    difference of its neighbours (linear reconstruction); down, the mean of
//    the two pixels.
// At the edges the missing neighbour repeats the last sample, and a last
// sample that covers only one pixel is copied both ways.
//
// The three sample rules below are the only statement of the arithmetic:
// the line and row functions here and the host's banded conversions, which
// also resample vertically row by row, all use them.
#pragma once

#include <cstdint>
#include <vector>

#include "filter_host/formats/y4m_io.h"

namespace filter_host {

// Co-sited, up: the pixel between samples a and b.
inline int32_t cosited_between(int32_t a, int32_t b) {
    return (a + b + 1) >> 1;
}
// Centred, up: a quarter of the slope around a sample, from its neighbours
// before and after; the sample's first pixel adds it, its second subtracts it.
inline int32_t centred_quarter_slope(int32_t before, int32_t after) {
    return (before - after) >> 3;
}
// Centred, down: the mean of the two pixels a sample covers.
inline int32_t centred_mean(int32_t a, int32_t b) {
    return (a + b) >> 1;
}

// One line of `in.size()` samples to `full` samples, full being 2 * size or
// 2 * size - 1.
void upsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, int full,
                   Siting siting);
// One line of `full` samples to (full + 1) / 2.
void downsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, Siting siting);

// The same on raw rows of levels, as the host's banded conversions use them:
// `n` samples to `full`, and `full` samples to (full + 1) / 2.
void upsample_row(const int16_t* in, int n, int16_t* out, int full, Siting siting);
void downsample_row(const int16_t* in, int full, int16_t* out, Siting siting);

}  // namespace filter_host
