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
#pragma once

#include <cstdint>
#include <vector>

#include "filter_host/formats/y4m_io.h"

namespace filter_host {

// One line of `in.size()` samples to `full` samples, full being 2 * size or
// 2 * size - 1.
void upsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, int full,
                   Siting siting);
// One line of `full` samples to (full + 1) / 2.
void downsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, Siting siting);

// The same on raw rows of levels, as the host's banded conversions use them:
// `n` samples to `full`.
void upsample_row(const int16_t* in, int n, int16_t* out, int full, Siting siting);

// A plane of width x height values, stored by rows, scaled by 2 along the axes
// that the format subsamples.
std::vector<int32_t> upsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& format);
std::vector<int32_t> downsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& format);

}  // namespace filter_host
