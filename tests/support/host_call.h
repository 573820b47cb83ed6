// SPDX-License-Identifier: GPL-2.0-or-later
// The one host-call fixture of the filters' tests: a frame as the host hands
// it over (two buffers of one geometry, every pixel a guard until written)
// and one call of a plug-in's process callback on it, as the host makes it,
// with the host's copy of the filter record carrying the settings.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "host_interface/filter_plugin.h"
#include "host_interface/process_call.h"
#include "tests/support/pixel_frame.h"

namespace test_support {

// Values no filter computes, so that a stray write into padding shows.
inline constexpr PixelYC edit_guard{-1111, 2222, -3333};
inline constexpr PixelYC work_guard{-4444, 5555, -6666};

// The host's two buffers: edit holds the input, work is the second buffer.
// The stride is the width unless given.
struct TestFrame {
    int32_t width;
    int32_t height;
    int32_t buffer_width;
    PixelFrame edit;
    PixelFrame work;

    TestFrame(int32_t w, int32_t h, int32_t stride = 0)
        : TestFrame(w, h, stride > 0 ? stride : (w > 0 ? w : 0), edit_guard, work_guard) {}
    TestFrame(int32_t w, int32_t h, int32_t stride, PixelYC edit_fill, PixelYC work_fill)
        : width(w),
          height(h),
          buffer_width(stride),
          edit(w, h, stride, edit_fill),
          work(w, h, stride, work_fill) {}
    // The input as the edit buffer, and a work buffer as the host left it.
    TestFrame(const PixelFrame& input, const PixelFrame& stale_work)
        : width(input.width),
          height(input.height),
          buffer_width(input.buffer_width),
          edit(input),
          work(stale_work) {}

    PixelYC& in(int32_t r, int32_t c) {
        return edit.at(r, c);
    }
    PixelYC& out(int32_t r, int32_t c) {
        return work.at(r, c);
    }

    // Fills every visible pixel of the input buffer.
    template <typename PixelAt>
    void fill_input(PixelAt pixel_at) {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c)
                in(r, c) = pixel_at(r, c);
    }

    // A record whose word 0 carries a mark, which no call may change.
    FrameInfo info() {
        return FrameInfo{0x5a5a5a5a, edit.pixels.data(), work.pixels.data(), width,
                         height,     buffer_width};
    }
};

// The host's copy of a plug-in's table, carrying the current settings.
inline FilterTable host_record(const FilterTable& table, int32_t* track_values,
                               int32_t* check_values) {
    FilterTable record = table;
    record.track_values = track_values;
    record.check_values = check_values;
    return record;
}

// One call of `process` as the host makes it, on `frame` (kept for
// inspection afterwards), with the given track and check values. Checks
// what every call promises: the result 1, and no word of the frame record
// changed but the two buffer words.
struct HostCall {
    TestFrame frame;
    FrameInfo info;
    host_interface::BufferWords buffers = host_interface::BufferWords::foreign;

    HostCall(FilterProcessFunc process, const FilterTable& table, TestFrame host_frame,
             std::vector<int32_t> tracks, std::vector<int32_t> checks)
        : frame(std::move(host_frame)), info(frame.info()) {
        FilterTable record = host_record(table, tracks.data(), checks.data());
        const FrameInfo before = info;
        const host_interface::ProcessResult call =
            host_interface::call_process(process, record, info);
        EXPECT_EQ(call.returned, 1);
        EXPECT_EQ(info.unused_0, before.unused_0);
        EXPECT_EQ(info.width, before.width);
        EXPECT_EQ(info.height, before.height);
        EXPECT_EQ(info.buffer_width, before.buffer_width);
        buffers = call.buffers;
    }

    bool exchanged() const {
        return buffers == host_interface::BufferWords::exchanged;
    }
    bool kept() const {
        return buffers == host_interface::BufferWords::kept;
    }
    // The buffer that edit_frame names after the call, and the other one.
    const PixelFrame& result() const {
        return exchanged() ? frame.work : frame.edit;
    }
    const PixelFrame& scratch() const {
        return exchanged() ? frame.edit : frame.work;
    }
};

}  // namespace test_support
