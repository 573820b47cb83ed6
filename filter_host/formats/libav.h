// SPDX-License-Identifier: GPL-2.0-or-later
// The FFmpeg libraries as this host uses them: owners for their objects, their
// error codes as text, and their log, which the host sums up in its own
// messages instead of printing line by line.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <memory>
#include <string>

namespace filter_host::libav {

struct InputDeleter {
    void operator()(AVFormatContext* context) const {
        avformat_close_input(&context);
    }
};
struct OutputDeleter {
    void operator()(AVFormatContext* context) const;
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const {
        avcodec_free_context(&context);
    }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const {
        av_frame_free(&frame);
    }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const {
        av_packet_free(&packet);
    }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const {
        av_dict_free(&dictionary);
    }
};

using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
// An output's context with its I/O, freed with it.
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

Frame make_frame();
Packet make_packet();
// A codec context for `codec`; throws std::bad_alloc when there is no memory.
Codec make_codec(const AVCodec* codec);

// I/O writing through `descriptor` (a file the caller keeps and closes), for
// an output context flagged AVFMT_FLAG_CUSTOM_IO; throws std::bad_alloc.
AVIOContext* descriptor_output(int descriptor);

// The libraries' words for an error code: "Invalid data found when processing input".
std::string error_text(int code);

// The libraries' log goes through here from the first use on: nothing is
// printed, and the errors that readers (demuxers, decoders) report are
// counted, the first kept, for the damage warning of an input.
void quiet_log();

struct InputErrors {
    long count = 0;
    std::string first;  // the first message, without its context and newline
};
// What readers reported since the last call, which starts the count again.
InputErrors take_input_errors();

// The last error message the writers (muxers, encoders) reported, for the
// failure that follows it; empty when they said nothing.
std::string take_output_error();

// A writer's failure: the error's text and what the writer said of it.
std::string output_error_text(int code);

}  // namespace filter_host::libav
