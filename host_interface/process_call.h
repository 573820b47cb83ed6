// SPDX-License-Identifier: GPL-2.0-or-later
// One call of a plug-in's process callback as a host makes it, and what the
// host must check afterwards: the callback may leave its result in either
// buffer, exchanging edit_frame and work_frame to say so, but must hand back
// exactly the two buffers it was given. C++ only; filter_plugin.h stays C.
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace host_interface {

// What the callback did with the two buffer words of the frame record.
enum class BufferWords {
    kept,       // edit_frame holds the result, work_frame the scratch
    exchanged,  // the two words traded places: the result is in the former work_frame
    foreign,    // anything else: a broken plug-in
};

struct ProcessResult {
    int32_t returned;     // the callback's return value; 1 means success
    BufferWords buffers;  // what became of edit_frame and work_frame
};

inline BufferWords buffer_words_after(const FrameInfo& after, const PixelYC* edit,
                                      const PixelYC* work) {
    if (after.edit_frame == edit && after.work_frame == work)
        return BufferWords::kept;
    if (after.edit_frame == work && after.work_frame == edit)
        return BufferWords::exchanged;
    return BufferWords::foreign;
}

// Calls process(record, frame) through `call`, a callable taking
// (FilterProcessFunc, FilterTable*, FrameInfo*) and returning int32_t, for
// hosts that must make the call in a way of their own (another stack, ...).
template <typename Call>
ProcessResult call_process(FilterProcessFunc process, FilterTable& record, FrameInfo& frame,
                           Call&& call) {
    const PixelYC* const edit = frame.edit_frame;
    const PixelYC* const work = frame.work_frame;
    const int32_t returned = call(process, &record, &frame);
    return {returned, buffer_words_after(frame, edit, work)};
}

// Calls process(record, frame) directly.
inline ProcessResult call_process(FilterProcessFunc process, FilterTable& record,
                                  FrameInfo& frame) {
    return call_process(process, record, frame,
                        [](FilterProcessFunc f, FilterTable* r, FrameInfo* i) { return f(r, i); });
}

}  // namespace host_interface
