#ifndef LINE_SHARPEN_PROCESS_FRAME_H
#define LINE_SHARPEN_PROCESS_FRAME_H

#include <cstdint>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/line_mask.h"

namespace line_sharpen {

// The settings of one call, already limited to the ranges the passes expect.
struct Settings {
    std::int32_t luma_threshold;        // 0..4096
    std::int32_t chroma_threshold;      // 0..2048
    std::int32_t difference_threshold;  // 0..2048
    std::int32_t bright_gain;           // 0..256, in 1/128 steps
    std::int32_t dark_gain;             // 0..256, in 1/128 steps
    std::int32_t offset;                // -128..128, in steps of 16 Y units
    bool adjust_mode;
};

// Reads tracks 0..5 and check 0 of the host's filter record.
Settings derive_settings(const FilterTable& filter);

// Runs the passes over bands of rows, one parallel region for the frame, and
// exchanges the buffers. Returns false, with the buffers neither written nor
// exchanged, when the bands' scratch cannot be allocated.
bool filter_frame(const Settings& settings, FrameInfo& frame, const FlagAllocator& allocate = allocate_flags);

// The table's process callback.
FILTER_PLUGIN_ENTRY std::int32_t process_frame(FilterTable* filter, FrameInfo* frame);

}  // namespace line_sharpen

#endif
