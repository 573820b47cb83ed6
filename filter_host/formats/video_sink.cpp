// SPDX-License-Identifier: GPL-2.0-or-later
// A video output: the frames go as a Y4M stream through a pipe into ffmpeg,
// which encodes them into a temporary file in the output's folder (an
// AtomicOutput's, given to it as descriptor 3); the file takes the output's
// name only once ffmpeg has finished well, so that a failed or interrupted
// run leaves nothing behind.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "filter_host/atomic_output.h"
#include "filter_host/formats/child_process.h"
#include "filter_host/formats/file_frames.h"
#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/video_files.h"
#include "filter_host/formats/y4m_frames.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

class VideoSink final : public FrameSink {
public:
    VideoSink(const std::string& path, const FrameSource& source, const OutputOptions& options,
              InterruptionGuard* interruption)
        : output_(path, interruption) {
        const SourceFormat format = source.format();
        same_stream_ = format.y4m_header != nullptr;
        const Y4mHeader header = same_stream_
                                     ? *format.y4m_header
                                     : y4m_header_for(format, source.name(), options.frame_rate);
        conversion_ = make_y4m_conversion(header.format);
        std::vector<std::string> extra;
        if (!same_stream_) {
            // Pictures and YC48 make a 4:4:4 stream; players expect 4:2:0.
            extra = {"-pix_fmt", "yuv420p"};
        }
        extra.insert(extra.end(), options.encoder_arguments.begin(),
                     options.encoder_arguments.end());
        const std::vector<std::string> arguments = encoder_arguments(path, format.video, extra);
        const std::string ffmpeg = ffmpeg_program(path, "is needed to write it");
        // The one pipe written here is the encoder's; when the encoder
        // fails, its exit status and words tell why, not a SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            fail(path, std::string("cannot make a pipe: ") + std::strerror(errno));
        }
        try {
            encoder_.emplace(ffmpeg, arguments,
                             ChildProcess::Descriptors{ends[0], -1, fileno(output_.file())});
        } catch (...) {
            close(ends[0]);
            close(ends[1]);
            throw;
        }
        close(ends[0]);
        // A frame is megabytes; a wide pipe lets the host and the encoder
        // both run instead of taking turns every 64 KiB.
        fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
        pipe_ = fdopen(ends[1], "wb");
        if (!pipe_) {
            close(ends[1]);
            fail(path, "out of memory");
        }
        telling_encoder_faults([&] { writer_.emplace(pipe_, output_.name(), header); });
    }
    ~VideoSink() override {
        if (pipe_) {
            std::fclose(pipe_);
        }
    }
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Y4mFileFrame>();
    }
    void from_pixels(YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        y4m_frame_from_pixels(conversion_, pixels, from, same_stream_, out, scratch_);
    }
    void write(const FileFrame& frame) override {
        telling_encoder_faults(
            [&] { writer_->write_frame(static_cast<const Y4mFileFrame&>(frame).frame); });
    }
    void finish() override {
        writer_.reset();
        std::FILE* pipe = std::exchange(pipe_, nullptr);
        const bool flushed = std::fclose(pipe) == 0;
        const int error = errno;
        encoder_ended();
        if (!flushed) {
            fail(name(), std::string("write failed: ") + std::strerror(error));
        }
        output_.commit();
    }
    const std::string& name() const override {
        return output_.name();
    }
    bool is_direct() const override {
        return output_.is_direct();
    }

private:
    // A write that fails because the encoder has ended is told by the
    // encoder's own words.
    template <typename Step>
    void telling_encoder_faults(Step step) {
        try {
            step();
        } catch (const HostError&) {
            if (encoder_->ended_within(2000)) {
                encoder_ended();
            }
            throw;
        }
    }
    void encoder_ended() {
        if (!encoder_->wait()) {
            const std::string why = encoder_->errors();
            fail(name(), "ffmpeg could not encode it (" + encoder_->ending() + ")" +
                             (why.empty() ? "" : ": " + why) +
                             "; options after -- go to the encoder, after the defaults");
        }
    }

    AtomicOutput output_;
    bool same_stream_ = false;
    Y4mConversion conversion_;
    std::optional<ChildProcess> encoder_;
    std::FILE* pipe_ = nullptr;
    std::optional<Y4mWriter> writer_;
    mutable ConversionScratch scratch_;  // used by the converting thread alone
};

}  // namespace

std::unique_ptr<FrameSink> make_video_sink(const std::string& path, const FrameSource& source,
                                           const OutputOptions& options,
                                           InterruptionGuard* interruption) {
    return std::make_unique<VideoSink>(path, source, options, interruption);
}

}  // namespace filter_host
