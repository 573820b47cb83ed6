// SPDX-License-Identifier: GPL-2.0-or-later
// Calls a plug-in's process callback as the 32-bit Windows host does: with
// the host's own filter record (a copy of the table with the value arrays
// filled) and a FrameInfo naming two buffers that the plug-in may exchange.
#pragma once

#include <cstdint>
#include <vector>

#include "filter_host/plugins/plugin_loader.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

// Caps the workers of the plug-ins and of the host (1 to
// frame_driver::most_workers; 0 leaves the count to the process's CPUs or
// OMP_NUM_THREADS); must run before the first frame. The host exports the cap as
// yc_host_worker_limit(), which frame_driver's worker count asks for when it decides, in the host
// and in every plug-in it loads; the environment is left as the user set it.
void set_worker_threads(int threads);

// The host's filter record and second frame buffer for a run of frames.
class FilterSession {
public:
    FilterSession(const Plugin& plugin, std::vector<int32_t> track_values,
                  std::vector<int32_t> check_values);

    // Filters frame in place; frame_number only labels errors.
    void filter(YcFrame& frame, long frame_number);

private:
    const Plugin& plugin_;
    std::vector<int32_t> track_values_;
    std::vector<int32_t> check_values_;
    FilterTable record_;
    FrameBuffer<PixelYC> work_;
};

}  // namespace filter_host
