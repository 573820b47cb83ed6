// SPDX-License-Identifier: GPL-2.0-or-later
// Between Y4M frames (BT.601 YUV, limited range unless the header says
// XCOLORRANGE=FULL) and the host's pixels. Mono frames enter with neutral
// chroma and leave as their luma alone.
//
// Each direction is one pass over the frame, shared among the workers in
// contiguous bands of rows: samples become levels through tables made once
// per stream from the formulas in colour.h, and subsampled chroma is brought
// to full resolution (and back) row by row as chroma_resample.h describes.
#pragma once

#include <cstdint>
#include <vector>

#include "filter_host/formats/y4m_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

// Sample values by level. Beyond the levels where the conversion saturates
// every level gives the same sample, so only the span between is stored and
// a level is clamped into it: a few thousand entries, which stay in cache.
struct LevelTable {
    int32_t first = 0;  // the level of samples[0]
    int32_t last = 0;
    std::vector<uint16_t> samples;

    uint16_t operator()(int32_t level) const {
        return samples[static_cast<size_t>((level < first  ? first
                                            : level > last ? last
                                                           : level) -
                                           first)];
    }
};

// Every conversion of one stream format, tabulated: levels by sample value
// (every value the file's samples can hold) and sample values by level.
struct Y4mConversion {
    Y4mFormat format;
    std::vector<int16_t> luma_level;
    std::vector<int16_t> chroma_level;
    LevelTable luma_sample;
    LevelTable chroma_sample;
    // True when every sample of the depth comes back from its level as it
    // was (8 and 10 bits): then no original is needed to keep it.
    bool round_trips_exactly = false;
    // 8-bit limited range: levels become samples through the row formulas
    // of colour.h instead of the tables.
    bool limited8 = false;
};

Y4mConversion make_y4m_conversion(const Y4mFormat& format);

// Rows of levels for each worker of a conversion, kept from frame to frame
// so that converting a frame allocates nothing.
struct ConversionScratch {
    std::vector<std::vector<int16_t>> per_worker;
};

void y4m_to_frame(const Y4mConversion& conversion, const Y4mFrame& in, YcFrame& out,
                  ConversionScratch& scratch);

// `original`, when given, is the frame the pixels were made from: a sample
// whose level the filter left as it was given is written back as it was read,
// so that unchanged samples survive at every depth. Chroma is compared at its
// own resolution, after subsampling.
void frame_to_y4m(const Y4mConversion& conversion, const YcFrame& in, const Y4mFrame* original,
                  Y4mFrame& out, ConversionScratch& scratch);

// The same with scratch of their own.
void y4m_to_frame(const Y4mConversion& conversion, const Y4mFrame& in, YcFrame& out);
void frame_to_y4m(const Y4mConversion& conversion, const YcFrame& in, const Y4mFrame* original,
                  Y4mFrame& out);

// The same, tabulating the format on each call (tests and fuzzing).
void y4m_to_frame(const Y4mFormat& format, const Y4mFrame& in, YcFrame& out);
void frame_to_y4m(const Y4mFormat& format, const YcFrame& in, Y4mFrame& out);

}  // namespace filter_host
