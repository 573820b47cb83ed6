// SPDX-License-Identifier: GPL-2.0-or-later
// A video file written in process: the filtered frames encoded (see
// video_encoding.h) and muxed with each frame's own timestamp, beside the
// source's other streams (stream_copies.h), its chapters and its tags.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "filter_host/formats/libav.h"
#include "filter_host/formats/video_encoding.h"
#include "filter_host/formats/y4m_io.h"

namespace filter_host {

class StreamCopies;
class VideoInput;

// What the frames given to a VideoOutput are.
struct VideoFrames {
    const VideoInput* source = nullptr;               // the file they were decoded from, or none
    AVPixelFormat pixel_format = AV_PIX_FMT_YUV444P;  // their planar format as given
    Y4mHeader header;                                 // and as a Y4M stream
    AVRational time_base = {1, 25};                   // of their timestamps
    AVRational frame_rate = {25, 1};
};

// One frame's time in VideoFrames::time_base, and the properties (colour
// tags, field order, side data) of the decoded frame it came from, if any.
struct FrameTiming {
    int64_t pts = 0;
    int64_t duration = 0;
    const AVFrame* properties = nullptr;
};

class VideoOutput {
public:
    // Writes through `descriptor`, a new file, in the container `path`'s
    // extension names; `name` names it in messages. Chooses the encoder and
    // checks the request before any frame is read.
    VideoOutput(const std::string& path, const std::string& name, int descriptor,
                const VideoFrames& frames, const OutputRequest& request);
    ~VideoOutput();
    VideoOutput(const VideoOutput&) = delete;
    VideoOutput& operator=(const VideoOutput&) = delete;

    // The format frames are written in: the encoder's.
    const Y4mFormat& format() const {
        return format_;
    }
    // True once the request's -t or -frames:v is reached: no later frame is written.
    bool full() const {
        return full_;
    }
    void write(const Y4mFrame& frame, const FrameTiming& timing);
    // Flushes the encoder and the other streams and writes the file's end.
    void finish();

private:
    void open_encoder(const FrameTiming& first);
    void write_video_packets();

    std::string name_;
    VideoFrames frames_;
    OutputRequest request_;
    libav::Output output_;
    std::unique_ptr<StreamCopies> copies_;
    AVStream* stream_ = nullptr;
    VideoEncoding encoding_;
    OptionTargets options_;
    Y4mFormat format_;
    libav::Codec encoder_;
    libav::Frame frame_ = libav::make_frame();
    libav::Packet packet_ = libav::make_packet();
    int64_t offset_ = 0;                    // where the output's timeline starts, in frame units
    int64_t last_pts_ = AV_NOPTS_VALUE;     // of the last frame sent, in frame units
    int64_t last_end_ = 0;                  // where it ends, likewise
    std::map<int64_t, int64_t> durations_;  // of frames sent, by pts, for their packets
    long frames_written_ = 0;
    bool full_ = false;
    bool header_written_ = false;
};

}  // namespace filter_host
