// SPDX-License-Identifier: GPL-2.0-or-later
// Several passes of the curvature update over one band of rows at a time.
//
// Pass k + 1 of row r needs only rows r - 1 .. r + 1 of pass k, so a worker
// runs a group of passes over its band in one sweep: it keeps three planar
// rows per pass level on its stack, and pushes each source row through all
// levels while those rows are in cache. A band reads the rows around it
// (one more on each side per pass of the group) from the source, which
// nothing writes during the group, and the columns are walked in tiles with
// the same overlap, so that the working set stays small. Every sample comes
// from the same arithmetic on the same neighbourhood as in a pass of its
// own, so the result is identical.
#pragma once

#include <cstdint>

#include "curvature_smooth/segment_kernels.h"
#include "filter_skeleton/frame_plan.h"
#include "frame_driver/row_bands.h"
#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// The geometry of the frame; rows are buffer_width pixels apart.
struct FrameShape {
    int32_t width;
    int32_t height;
    int32_t buffer_width;
};

// What every pass of a call computes.
struct PassKernels {
    SegmentKernel luma;    // the Y plane's kernel for the call's mode
    SegmentKernel chroma;  // Cb and Cr; null for luminance-only calls
    double coefficient;
    const yc48_kernels::PlaneKernels* planes;
};

// Where a group reads its rows, or writes them: the pixels of a host buffer,
// or one plane of Y samples kept inside a host buffer (row r of the plane
// starts at `plane + r * plane_stride` samples); a group may also read the
// pixels of a frame of the host's own, through its conversion.
struct RowStore {
    PixelYC* pixels = nullptr;
    int16_t* plane = nullptr;
    int32_t plane_stride = 0;
    const filter_skeleton::RowConversion* convert = nullptr;
};

struct PassGroup {
    RowStore source;       // read only during the group
    RowStore destination;  // every sample of the band's rows is written
    // For a luminance-only group that writes whole pixels: Cb and Cr come
    // from here. Null: a luminance-only group writes only Y.
    const PixelYC* chroma_source = nullptr;
    // For a group that reads through a conversion: the converted pixels of
    // the band's own rows are also written here, whole, so that a later
    // luminance-only group finds Cb and Cr in the buffer it writes Y into.
    PixelYC* keep = nullptr;
    int32_t passes = 1;
};

// The most passes one group may hold, for one plane or for three.
inline constexpr int32_t most_fused_luma_passes = 8;
inline constexpr int32_t most_fused_full_passes = 4;

// Runs `group` over rows [band.begin, band.end) of the destination: the
// interior samples of those rows get the source's values after
// group.passes passes, the border samples (rows 0 and height - 1, columns 0
// and width - 1) the source's own values. The frame must have an interior
// (width and height at least 3); passes at most the limit above.
void run_pass_group(const FrameShape& shape, const PassKernels& kernels, const PassGroup& group,
                    frame_driver::RowBand band);

}  // namespace curvature_smooth
