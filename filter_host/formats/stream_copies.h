// SPDX-License-Identifier: GPL-2.0-or-later
// The streams of a video file other than the one filtered: sound, subtitles,
// attachments (fonts), data and other video, read from the file a second
// time and written beside the filtered video in the source's order, packets
// as they are with their timestamps. What the output's container cannot hold
// as it is becomes what it can, with a note: sound is encoded (AAC, Opus for
// WebM), text subtitles become the container's text subtitles. What it cannot
// hold at all is left out with a warning naming the stream.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "filter_host/formats/libav.h"
#include "filter_host/formats/timestamp_jumps.h"
#include "filter_host/formats/video_encoding.h"

namespace filter_host {

class VideoInput;

// A stream's tags, dispositions, rates and side data (rotation, HDR) onto
// the output stream made from it.
void copy_stream_properties(const AVStream& in, AVStream& out);

class StreamCopies {
public:
    // Adds the output's streams to `output` in the source's order, the
    // filtered video's (with no parameters yet) at its place, which
    // video_stream() then names. `name` names the output in messages.
    StreamCopies(const VideoInput& source, AVFormatContext& output, const OutputRequest& request,
                 const std::string& name);
    ~StreamCopies();
    StreamCopies(const StreamCopies&) = delete;
    StreamCopies& operator=(const StreamCopies&) = delete;

    AVStream& video_stream() const {
        return *video_;
    }
    // The audio encoder the request's audio options go to, if any stream is encoded.
    const AVCodec* audio_encoder() const {
        return audio_encoder_;
    }
    // Opens the encoders of streams that are encoded, with the request's
    // options for them; before the output's header.
    void open(const std::vector<std::pair<std::string, std::string>>& audio_options);
    // Leaves out what starts at or after `time` (AV_TIME_BASE units on the
    // output's timeline): the end of the video when -frames:v cut it short.
    void end_at(int64_t time) {
        limit_ = std::min(limit_, time);
    }
    // Writes the packets up to `seconds` on the output's timeline.
    void write_until(double seconds);
    // Writes the rest, flushing the encoders.
    void write_rest();

    struct Route;

private:
    // Holds the next packet of the file in pending_; false after the last.
    bool hold_next();
    void write_subtitles(Route& route, AVPacket& packet);

    std::string name_;
    AVFormatContext& output_;
    libav::Input reader_;
    std::unique_ptr<TimestampJumps> jumps_;
    AVStream* video_ = nullptr;
    const AVCodec* audio_encoder_ = nullptr;
    std::vector<std::unique_ptr<Route>> routes_;  // by the source's stream index; null: not written
    libav::Packet pending_;
    bool has_pending_ = false;
    bool ended_ = false;
    int64_t start_ = 0;          // where the output's timeline starts, in AV_TIME_BASE units
    int64_t limit_ = INT64_MAX;  // the request's -t, in the same units
};

}  // namespace filter_host
