// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "filter_skeleton/frame_call.h"
#include "frame_driver/row_bands.h"
#include "host_interface/filter_plugin.h"
#include "line_sharpen/row_kernels.h"
#include "line_sharpen/settings.h"

namespace line_sharpen {

// Bytes of scratch one band needs for frames `width` pixels wide (rows of
// luminance, chroma, window sums and flags, none of them frame-sized), or
// empty when the count does not fit in size_t.
std::optional<std::size_t> band_scratch_bytes(int32_t width);

// Where a band reads the frame and where it writes the result. The band walk
// asks the source for its rows in increasing order, from two rows above
// the band to three rows below it (band_source_rows), and writes each row of the band into the
// sink once, in increasing order; the plug-in's source and sink are the
// host's two buffers.
struct BandPixels {
    filter_skeleton::FrameSize size;
    filter_skeleton::PixelRows source;
    filter_skeleton::PixelRows sink;
};

// The rows of the source that filter_band reads for `band` of a frame
// `height` rows high.
frame_driver::RowBand band_source_rows(frame_driver::RowBand band, int32_t height);

// Writes rows [band.begin, band.end) of the sink, all three passes in one
// sweep over the band: each mask row is detected, cleaned and used while its
// source rows are still in cache. A band detects the two rows below its end
// itself, so bands depend on nothing but the source and may run at the same
// time. The frame is at least 3 × 3; `scratch` holds band_scratch_bytes(width)
// bytes that no other band uses. Every row kernel is called through `kernels`.
void filter_band(const Settings& settings, const BandPixels& pixels, frame_driver::RowBand band,
                 uint8_t* scratch, const RowKernels& kernels = process_row_kernels());

}  // namespace line_sharpen
