// SPDX-License-Identifier: GPL-2.0-or-later
// Runs frames from a source through a step and into a sink, with the reading
// of the next frame and the writing of the last one on their own threads
// while the calling thread converts and filters. A few frames' buffers are
// made once and passed round; nothing is allocated per frame.
#pragma once

#include <functional>

#include "filter_host/formats/frame_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

// Called on the calling thread for each frame in order, numbered from 1.
using FrameStep = std::function<void(YcFrame& frame, long number)>;
// Called after each frame is written.
using FrameDone = std::function<void()>;

// Returns the number of frames written. Rethrows the first error of any
// thread after stopping the others.
long run_pipeline(FrameSource& source, FrameSink& sink, const FrameStep& step,
                  const FrameDone& done);

}  // namespace filter_host
