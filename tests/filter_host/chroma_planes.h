// SPDX-License-Identifier: GPL-2.0-or-later
// Whole chroma planes resampled a line at a time with the host's line
// functions: the plain model that the tests hold the host's banded
// conversions and the resampling rules to.
#pragma once

#include <cstdint>
#include <vector>

#include "filter_host/formats/y4m_io.h"

namespace filter_host {

// A plane of width x height values, stored by rows, scaled by 2 along the axes
// that the format subsamples.
std::vector<int32_t> upsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& format);
std::vector<int32_t> downsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& format);

}  // namespace filter_host
