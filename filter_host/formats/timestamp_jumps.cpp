// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/timestamp_jumps.h"

#include <algorithm>

namespace filter_host {

// Thresholds are kept in each stream's own time base: with 1/90000 they are 900000 ahead and 9000
// back. Without the input format's AVFMT_TS_DISCONT flag, mend never changes a packet.
TimestampJumps::TimestampJumps(const AVFormatContext& container)
    : may_jump_((container.iformat->flags & AVFMT_TS_DISCONT) != 0),
      streams_(container.nb_streams) {
    for (unsigned i = 0; i < container.nb_streams; ++i) {
        const AVRational base = container.streams[i]->time_base;
        streams_[i].ahead = av_rescale_q(10, {1, 1}, base);
        streams_[i].back = av_rescale_q(1, {1, 10}, base);
    }
}

void TimestampJumps::mend(AVPacket& packet) {
    if (!may_jump_ || packet.stream_index < 0 ||
        static_cast<size_t>(packet.stream_index) >= streams_.size()) {
        return;
    }
    Stream& s = streams_[static_cast<size_t>(packet.stream_index)];
    const int64_t raw = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (raw == AV_NOPTS_VALUE) {
        return;
    }
    const int64_t time = raw + s.shift;
    // A jump moves the shift so that this packet lands exactly where the last one ended, and later
    // packets keep that shift: next 1000 and time 5000000 give a shift of -4999000.
    if (s.next != AV_NOPTS_VALUE && (time > s.next + s.ahead || time < s.next - s.back)) {
        s.shift += s.next - time;
    }
    if (packet.pts != AV_NOPTS_VALUE) {
        packet.pts += s.shift;
    }
    if (packet.dts != AV_NOPTS_VALUE) {
        packet.dts += s.shift;
    }
    // The due time moves at least one unit forward, so a packet with zero or no duration still
    // sets a due time past itself.
    s.next = raw + s.shift + std::max<int64_t>(packet.duration, 1);
}

}  // namespace filter_host
