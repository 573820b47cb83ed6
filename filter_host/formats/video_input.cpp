// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/video_input.h"

#include <cmath>

#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// The stream filtered: the first video stream that is not an attached
// picture (cover art), or an attached picture where there is nothing else.
int video_stream_of(const AVFormatContext& container) {
    int picture = -1;
    for (unsigned i = 0; i < container.nb_streams; ++i) {
        const AVStream& s = *container.streams[i];
        if (s.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
            continue;
        }
        if (!(s.disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return static_cast<int>(i);
        }
        if (picture < 0) {
            picture = static_cast<int>(i);
        }
    }
    return picture;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace

VideoInput::VideoInput(std::string path) : path_(std::move(path)), packet_(libav::make_packet()) {
    libav::quiet_log();
    libav::take_input_errors();
    AVFormatContext* opened = nullptr;
    const std::string url = "file:" + path_;
    if (const int error = avformat_open_input(&opened, url.c_str(), nullptr, nullptr); error < 0) {
        fail(path_,
             "not a PNG, Y4M or YC48 file, and not a video file the FFmpeg libraries can read "
             "either (" +
                 libav::error_text(error) +
                 "); raw YC48 needs --size, and the .yc48 extension or --input-format yc48");
    }
    container_.reset(opened);
    if (const int error = avformat_find_stream_info(container_.get(), nullptr); error < 0) {
        fail(path_, "cannot read its streams: " + libav::error_text(error));
    }
    stream_index_ = video_stream_of(*container_);
    if (stream_index_ < 0) {
        fail(path_, "holds no video stream (only " + std::to_string(container_->nb_streams) +
                        " other stream" + (container_->nb_streams == 1 ? "" : "s") + ")");
    }
    AVStream& s = *container_->streams[stream_index_];
    const AVCodec* codec = avcodec_find_decoder(s.codecpar->codec_id);
    if (!codec) {
        fail(path_, std::string("its video is ") + avcodec_get_name(s.codecpar->codec_id) +
                        ", which the FFmpeg libraries here cannot decode");
    }
    jumps_ = std::make_unique<TimestampJumps>(*container_);
    // Only the video stream is read here; the output copies the others from
    // its own reading of the file.
    for (unsigned i = 0; i < container_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_index_) {
            container_->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    decoder_ = libav::make_codec(codec);
    avcodec_parameters_to_context(decoder_.get(), s.codecpar);
    decoder_->pkt_timebase = s.time_base;
    decoder_->thread_count = 0;  // as many as there are cores
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (const int error = avcodec_open2(decoder_.get(), codec, nullptr); error < 0) {
        fail(path_, std::string("cannot decode its ") + codec->name +
                        " video: " + libav::error_text(error));
    }
    if (decoder_->pix_fmt == AV_PIX_FMT_NONE || decoder_->width <= 0 || decoder_->height <= 0) {
        fail(path_, std::string("its ") + codec->name +
                        " video does not say its frame size and pixel format, and its first "
                        "packets do not either");
    }
}

int64_t VideoInput::start_time() const {
    // A start before 0 is a codec's delay (Opus's, AAC's priming), which
    // the containers carry as it is; moving every stream by it would move
    // the sound against the video by that delay.
    return container_->start_time == AV_NOPTS_VALUE ? 0
                                                    : std::max<int64_t>(container_->start_time, 0);
}

AVRational VideoInput::frame_rate() const {
    const AVStream& s = stream();
    // The base rate first: a variable-rate stream's average is no rate any
    // of its frames has.
    for (const AVRational r : {s.r_frame_rate, s.avg_frame_rate}) {
        if (r.num > 0 && r.den > 0 && av_q2d(r) < 1000) {
            return r;
        }
    }
    return {25, 1};
}

double VideoInput::declared_seconds() const {
    const AVStream& s = stream();
    if (s.duration > 0) {
        return static_cast<double>(s.duration) * av_q2d(s.time_base);
    }
    return container_->duration > 0 ? static_cast<double>(container_->duration) / AV_TIME_BASE : 0;
}

std::optional<long> VideoInput::declared_frames() const {
    const AVStream& s = stream();
    if (s.nb_frames > 0) {
        return static_cast<long>(s.nb_frames);
    }
    const double seconds = declared_seconds();
    if (seconds <= 0) {
        return std::nullopt;
    }
    const AVRational average = s.avg_frame_rate;
    const bool has_average = average.num > 0 && average.den > 0;
    return std::lround(seconds * av_q2d(has_average ? average : frame_rate()));
}

void VideoInput::send_next_packet() {
    for (;;) {
        if (!packet_pending_) {
            const int got = av_read_frame(container_.get(), packet_.get());
            if (got < 0) {
                if (got != AVERROR_EOF) {
                    read_error_ = got;
                }
                draining_ = true;
                avcodec_send_packet(decoder_.get(), nullptr);
                return;
            }
            if (packet_->stream_index != stream_index_) {
                av_packet_unref(packet_.get());
                continue;
            }
            jumps_->mend(*packet_);
        }
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        // Refused for now: the decoder has frames to give first.
        packet_pending_ = sent == AVERROR(EAGAIN);
        if (packet_pending_) {
            return;
        }
        av_packet_unref(packet_.get());
        if (sent < 0) {
            ++bad_packets_;
            continue;
        }
        return;
    }
}

bool VideoInput::read(AVFrame& frame) {
    // Errors in a row while draining: a decoder that gives nothing but errors
    // has nothing more to give.
    int failures = 0;
    while (!ended_) {
        const int got = avcodec_receive_frame(decoder_.get(), &frame);
        if (got == 0) {
            ++frames_read_;
            const int64_t pts = frame.best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                last_end_ = pts + std::max<int64_t>(frame.pkt_duration, 0);
            }
            return true;
        }
        if (got == AVERROR_EOF) {
            break;
        }
        if (got != AVERROR(EAGAIN)) {
            // A frame the decoder could not make: go on with the next packet.
            ++bad_packets_;
            if (draining_ && ++failures > 64) {
                break;
            }
            continue;
        }
        if (draining_) {
            break;
        }
        send_next_packet();
    }
    if (!ended_) {
        ended_ = true;
        errors_ = libav::take_input_errors();
    }
    return false;
}

std::optional<std::string> VideoInput::damage() const {
    if (!ended_) {
        return std::nullopt;  // stopped before the end: nothing to tell of the rest
    }
    std::string what;
    const auto add = [&](const std::string& part) { what += (what.empty() ? "" : "; ") + part; };
    if (read_error_ != 0) {
        add("reading stopped before its end (" + libav::error_text(read_error_) + ")");
    }
    if (bad_packets_ > 0) {
        add(std::to_string(bad_packets_) + " video packet" + (bad_packets_ == 1 ? "" : "s") +
            " did not decode");
    }
    if (errors_.count > 0) {
        add(std::to_string(errors_.count) + " error" + (errors_.count == 1 ? "" : "s") +
            " reading it (the first: \"" + errors_.first + "\")");
    }
    const AVStream& s = stream();
    const std::optional<long> declared = declared_frames();
    bool short_of_declared = false;
    if (s.nb_frames > 0) {
        short_of_declared = frames_read_ < s.nb_frames;
    } else if (declared && last_end_ != AV_NOPTS_VALUE) {
        // Without a count, the frames' end against the declared duration,
        // allowing a second for streams that end before the file does.
        const double end =
            static_cast<double>(last_end_ - (s.start_time == AV_NOPTS_VALUE ? 0 : s.start_time)) *
            av_q2d(s.time_base);
        const double length = declared_seconds();
        if (end + 1.0 < length) {
            short_of_declared = true;
            add("its frames end at " + seconds_text(end) + " of the " + seconds_text(length) +
                " it declares");
        }
    }
    if (s.nb_frames > 0 && short_of_declared && what.empty()) {
        add("the video ends before the end it declares");
    }
    if (what.empty()) {
        return std::nullopt;
    }
    std::string counted = std::to_string(frames_read_) + " frame" + (frames_read_ == 1 ? "" : "s");
    if (declared) {
        counted += " of the " + std::to_string(*declared) + " " +
                   (s.nb_frames > 0 ? "it declares" : "its duration holds");
    }
    return "damaged: " + what + "; " + counted + " came out";
}

}  // namespace filter_host
