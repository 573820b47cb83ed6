// SPDX-License-Identifier: GPL-2.0-or-later
// A plug-in for testing the host: it shows what the host handed it.
//   Mode 0: leaves the frame as it is (with "Exchange" on, copies it into
//           work_frame and exchanges the pointers instead).
//   Mode 1: fills the frame with its settings: y = "Gain A", cb = "Gain B",
//           cr = 100 * "強さ" + 10 * "Exchange" + "Keep"; pixel (0, 0) gets the
//           number of workers it may use in y.
//   Mode 2: reports failure (returns 0).
//   Mode 3: leaves a pointer the host never gave it in edit_frame.

#include <cstring>

#include "frame_driver/worker_count.h"
#include "host_interface/filter_plugin.h"

namespace {

const char* const track_names[] = {"Mode", "Gain A", "Gain B", "\x8B\xAD\x82\xB3" /* 強さ */};
const int32_t track_defaults[] = {0, 5, 7, 1};
const int32_t track_minimums[] = {0, -10, 0, 0};
const int32_t track_maximums[] = {3, 10, 100, 3};
const char* const check_names[] = {"Exchange", "Keep"};
const int32_t check_defaults[] = {0, 1};

PixelYC foreign_buffer[1];

void fill_with_settings(const FilterTable* filter, FrameInfo* frame) {
    const int32_t* t = filter->track_values;
    const int32_t* c = filter->check_values;
    const PixelYC value{static_cast<int16_t>(t[1]), static_cast<int16_t>(t[2]),
                        static_cast<int16_t>(100 * t[3] + 10 * (c[0] != 0) + (c[1] != 0))};
    for (int r = 0; r < frame->height; ++r) {
        for (int col = 0; col < frame->width; ++col) {
            frame->edit_frame[r * frame->buffer_width + col] = value;
        }
    }
    frame->edit_frame[0].y = static_cast<int16_t>(frame_driver::worker_limit());
}

int32_t process_frame(FilterTable* filter, FrameInfo* frame) {
    switch (filter->track_values[0]) {
        case 1:
            fill_with_settings(filter, frame);
            break;
        case 2:
            return 0;
        case 3:
            frame->edit_frame = foreign_buffer;
            break;
        default:
            if (filter->check_values[0]) {
                for (int r = 0; r < frame->height; ++r) {
                    std::memcpy(frame->work_frame + r * frame->buffer_width,
                                frame->edit_frame + r * frame->buffer_width,
                                sizeof(PixelYC) * frame->width);
                }
                PixelYC* edit = frame->edit_frame;
                frame->edit_frame = frame->work_frame;
                frame->work_frame = edit;
            }
    }
    return 1;
}

FilterTable table = {
    FILTER_FLAG_HAS_INFO_TEXT,
    0,
    0,
    "\x83\x76\x83\x8D\x81\x5B\x83\x75" /* プローブ */,
    4,
    track_names,
    track_defaults,
    track_minimums,
    track_maximums,
    2,
    check_names,
    check_defaults,
    process_frame,
    0,
    0,
    0,
    0,
    nullptr,
    nullptr,
    0,
    0,
    "\x8E\x8E\x8C\xB1\x97\x70\x83\x76\x83\x89\x83\x4F\x83\x43\x83\x93" /* 試験用プラグイン */,
    {}};

}  // namespace

extern "C" FILTER_PLUGIN_EXPORT FilterTable* GetFilterTable(void) {
    return &table;
}
