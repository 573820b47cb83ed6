// SPDX-License-Identifier: GPL-2.0-or-later
// A video file read in process: its first video stream (not a cover picture)
// decoded frame by frame with the codec's own threads, each frame with its
// timestamp and properties. Damage does not stop the reading: packets that
// do not decode are skipped, as a player skips them, and counted for the
// warning that damage() words at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "filter_host/formats/libav.h"
#include "filter_host/formats/timestamp_jumps.h"

namespace filter_host {

class VideoInput {
public:
    // Throws HostError naming `path` when it cannot be read or holds no
    // video stream that can be decoded.
    explicit VideoInput(std::string path);

    const std::string& path() const {
        return path_;
    }
    const AVFormatContext& container() const {
        return *container_;
    }
    const AVStream& stream() const {
        return *container_->streams[stream_index_];
    }
    int stream_index() const {
        return stream_index_;
    }
    const AVCodecContext& decoder() const {
        return *decoder_;
    }
    // Where the file's timeline starts, in AV_TIME_BASE units, 0 for a start
    // before 0: the outputs start at 0 from there, every stream moved by the
    // same amount.
    int64_t start_time() const;
    // The stream's base frame rate, or its average, or 25.
    AVRational frame_rate() const;
    // The frames the container declares, where it does (MP4 and MOV do,
    // Matroska does not), or as many as its duration holds at its rate:
    // for the progress bar and the damage warning, never trusted beyond them.
    std::optional<long> declared_frames() const;

    // The next frame into `frame`, replacing what it held; false after the last.
    bool read(AVFrame& frame);
    long frames_read() const {
        return frames_read_;
    }
    // Once read() has returned false: what was damaged, and how many frames
    // came out against the number declared; none for a sound file.
    std::optional<std::string> damage() const;

private:
    // The stream's duration as declared, in seconds; 0 where none is.
    double declared_seconds() const;
    // Sends the stream's next packet to the decoder, or its end after the last.
    void send_next_packet();

    std::string path_;
    libav::Input container_;
    libav::Codec decoder_;
    libav::Packet packet_;
    std::unique_ptr<TimestampJumps> jumps_;
    int stream_index_ = -1;
    bool packet_pending_ = false;
    bool draining_ = false;
    bool ended_ = false;
    long frames_read_ = 0;
    long bad_packets_ = 0;
    int read_error_ = 0;                 // what ended the reading, when not the end of the file
    int64_t last_end_ = AV_NOPTS_VALUE;  // the end of the last frame, in stream units
    libav::InputErrors errors_;
};

}  // namespace filter_host
