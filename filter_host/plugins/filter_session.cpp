// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/filter_session.h"

#include <atomic>
#include <utility>

#include "filter_host/host_error.h"
#include "host_interface/process_call.h"

namespace {

// The cap the run sets, for the plug-ins' workers and the host's own.
std::atomic<int> worker_cap{0};

}  // namespace

// Exported from the host's executable (see filter_host/CMakeLists.txt):
// frame_driver's worker count, inside every plug-in, looks it up once when
// it first decides how many workers a frame may use.
extern "C" __attribute__((visibility("default"))) int yc_host_worker_limit(void) {
    return worker_cap.load(std::memory_order_relaxed);
}

namespace filter_host {

void set_worker_threads(int threads) {
    worker_cap.store(threads > 0 ? threads : 0, std::memory_order_relaxed);
}

FilterSession::FilterSession(const Plugin& plugin, std::vector<int32_t> track_values,
                             std::vector<int32_t> check_values)
    : plugin_(plugin),
      track_values_(std::move(track_values)),
      check_values_(std::move(check_values)) {
    if (plugin.table().process == nullptr) {
        fail(plugin.description().path, "table has no process callback");
    }
    record_ = plugin.table();
    record_.track_values = track_values_.data();
    record_.check_values = check_values_.data();
}

void FilterSession::filter(YcFrame& frame, long frame_number) {
    work_.resize(frame.pixels.size());
    FrameInfo info{};
    info.edit_frame = frame.pixels.data();
    info.work_frame = work_.data();
    info.width = frame.width;
    info.height = frame.height;
    info.buffer_width = frame.width;

    const host_interface::ProcessResult call =
        host_interface::call_process(plugin_.table().process, record_, info);

    const std::string where = plugin_.description().path;
    const std::string frame_label = "frame " + std::to_string(frame_number);
    if (call.returned == 0) {
        fail(where, "process callback reported failure on " + frame_label);
    }
    if (info.width != frame.width || info.height != frame.height ||
        info.buffer_width != frame.width) {
        fail(where, "process callback changed the frame geometry on " + frame_label);
    }
    if (call.buffers == host_interface::BufferWords::foreign) {
        fail(where, "process callback left foreign buffer pointers on " + frame_label);
    }
    if (call.buffers == host_interface::BufferWords::exchanged) {
        frame.pixels.swap(work_);
    }
}

}  // namespace filter_host
