// SPDX-License-Identifier: GPL-2.0-or-later
// A video output: the frames are encoded and muxed in process (video_output.h)
// into a new file in the output's folder (an AtomicOutput's), which takes the
// output's name only once it is complete, so that a failed or interrupted
// run leaves nothing behind.

#include <atomic>
#include <charconv>
#include <optional>

#include "filter_host/formats/file_frames.h"
#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/video_input.h"
#include "filter_host/formats/video_output.h"
#include "filter_host/formats/video_planes.h"
#include "filter_host/formats/y4m_frames.h"
#include "filter_host/host_error.h"
#include "filter_host/outputs/atomic_output.h"
#include "filter_host/outputs/sinks.h"

namespace filter_host {
namespace {

// The rate a Y4M header gives (F30000:1001), or `otherwise`.
AVRational header_rate(const Y4mHeader& header, FrameRate otherwise) {
    // Takes the first token made of F, digits, a colon and digits, with both numbers positive:
    // "F30000:1001" gives 30000/1001. "F25" has no colon and is skipped, and "F1:1" is the
    // shortest form that can pass.
    for (const std::string& token : header.tokens) {
        const size_t colon = token.find(':');
        if (token.size() < 4 || token[0] != 'F' || colon == std::string::npos) {
            continue;
        }
        int frames = 0;
        int seconds = 0;
        const char* end = token.data() + token.size();
        // Each number must fill its whole side of the colon, so "F30x:1001" or "F30000:1001i" is
        // skipped; from_chars accepts a minus sign, and the tests for positive numbers then drop
        // it.
        const auto [after_frames, frames_error] =
            std::from_chars(token.data() + 1, token.data() + colon, frames);
        const auto [after_seconds, seconds_error] =
            std::from_chars(token.data() + colon + 1, end, seconds);
        if (frames_error == std::errc() && seconds_error == std::errc() &&
            after_frames == token.data() + colon && after_seconds == end && frames > 0 &&
            seconds > 0) {
            return {frames, seconds};
        }
    }
    // With no usable F token, the run's frame rate option decides.
    return {otherwise.frames, otherwise.seconds};
}

VideoFrames frames_of(const FrameSource& source, const OutputOptions& options) {
    const SourceFormat format = source.format();
    VideoFrames frames;
    frames.source = format.video;
    // A Y4M source keeps its own header; other sources get a 4:4:4 header built at the frame rate
    // option.
    frames.header = format.y4m_header ? *format.y4m_header
                                      : y4m_header_for(format, source.name(), options.frame_rate);
    const Y4mFormat& f = frames.header.format;
    frames.pixel_format = pixel_format_of(f.layout, f.bits);
    // A decoded video keeps its stream's rate and time base, so the pts copied from its frames
    // keep their meaning. Otherwise one tick of the time base is one frame: a rate of 30000/1001
    // gives 1001/30000, which is why from_pixels counts pts up by one with a duration of 1.
    if (format.video) {
        frames.frame_rate = format.video->frame_rate();
        frames.time_base = format.video->stream().time_base;
    } else {
        frames.frame_rate = header_rate(frames.header, options.frame_rate);
        frames.time_base = av_inv_q(frames.frame_rate);
    }
    return frames;
}

class VideoSink final : public FrameSink {
public:
    // The members are built in declaration order, and these uses need that order: writer_ takes
    // output_'s name and file and frames_, while conversion_ and same_stream_ ask writer_ for its
    // format. same_stream_ holds only when the source is Y4M and the writer takes the header's
    // format unchanged.
    VideoSink(const std::string& path, const FrameSource& source, const OutputOptions& options,
              InterruptionGuard* interruption)
        : output_(path, interruption),
          from_video_(source.format().video != nullptr),
          frames_(frames_of(source, options)),
          writer_(path, output_.name(), fileno(output_.file()), frames_,
                  parse_output_request(options.encoder_arguments)),
          conversion_(make_y4m_conversion(writer_.format())),
          same_stream_(source.format().y4m_header && writer_.format() == frames_.header.format) {}
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<VideoFileFrame>();
    }
    void from_pixels(YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        auto& frame = static_cast<VideoFileFrame&>(out);
        // When same_stream_ holds, from is a Y4mFileFrame, and its Y4M frame is handed to
        // frame_to_y4m together with the pixels.
        const Y4mFrame* original =
            same_stream_ ? &static_cast<const Y4mFileFrame&>(from).frame : nullptr;
        frame_to_y4m(conversion_, pixels, original, frame.frame, scratch_);
        // Clears what an earlier frame left in this reused frame's properties before the new ones
        // are copied in.
        av_frame_unref(frame.properties.get());
        if (from_video_) {
            const auto& decoded = static_cast<const VideoFileFrame&>(from);
            frame.pts = decoded.pts;
            frame.duration = decoded.duration;
            av_frame_copy_props(frame.properties.get(), decoded.properties.get());
        } else {
            // Frames without timing of their own are numbered 0, 1, 2 and so on, one tick each.
            frame.pts = next_pts_++;
            frame.duration = 1;
        }
    }
    void write(const FileFrame& frame) override {
        const auto& f = static_cast<const VideoFileFrame&>(frame);
        writer_.write(f.frame, {f.pts, f.duration, from_video_ ? f.properties.get() : nullptr});
        // full_ is atomic so that full() can be asked from a thread other than the one writing.
        full_ = writer_.full();
    }
    bool full() const override {
        return full_;
    }
    void finish() override {
        // The writer completes the file before commit gives it the output's name; the other order
        // would put an unfinished file in place.
        writer_.finish();
        output_.commit();
    }
    const std::string& name() const override {
        return output_.name();
    }
    bool is_direct() const override {
        return output_.is_direct();
    }

private:
    AtomicOutput output_;
    bool from_video_;
    VideoFrames frames_;
    VideoOutput writer_;
    Y4mConversion conversion_;
    bool same_stream_;
    mutable int64_t next_pts_ = 0;       // used by the converting thread alone
    mutable ConversionScratch scratch_;  // likewise
    std::atomic<bool> full_ = false;
};

}  // namespace

std::unique_ptr<FrameSink> make_video_sink(const std::string& path, const FrameSource& source,
                                           const OutputOptions& options,
                                           InterruptionGuard* interruption) {
    return std::make_unique<VideoSink>(path, source, options, interruption);
}

}  // namespace filter_host
