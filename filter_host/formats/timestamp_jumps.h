// SPDX-License-Identifier: GPL-2.0-or-later
// The timestamps of a stream whose container lets them jump (MPEG-TS and
// MPEG-PS: recordings joined end to end, a cut in a broadcast) made
// continuous, as a player plays them: where a stream's time leaps more than
// ten seconds ahead, or goes back more than a tenth of a second, the rest of
// that stream is moved to follow on from what came before. Each stream is
// mended on its own, so that two readings of the file that keep different
// streams mend each stream alike.
#pragma once

#include <vector>

#include "filter_host/formats/libav.h"

namespace filter_host {

class TimestampJumps {
public:
    explicit TimestampJumps(const AVFormatContext& container);
    // Moves `packet` (of `container`'s stream) by its stream's mending so far.
    void mend(AVPacket& packet);

private:
    struct Stream {
        int64_t shift = 0;              // added to every timestamp, in the stream's units
        int64_t next = AV_NOPTS_VALUE;  // where the next packet is due, after shifting
        int64_t ahead = 0;              // ten seconds, in the stream's units
        int64_t back = 0;               // a tenth of a second
    };
    bool may_jump_;
    std::vector<Stream> streams_;
};

}  // namespace filter_host
