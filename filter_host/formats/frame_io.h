// SPDX-License-Identifier: GPL-2.0-or-later
// Where frames come from and go to: PNG pictures (one file, standard input or
// a numbered sequence), Y4M streams and raw YC48, chosen from the files'
// contents, names or an explicit format.
//
// Each frame passes through two steps on each side, so that a run can
// overlap them: a source reads a frame's file data (on an I/O thread), then
// converts it into pixels (on the filtering thread, parallel inside); a sink
// converts pixels into file data (on the filtering thread), then writes it
// (on an I/O thread).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filter_host/formats/file_kind.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

struct Y4mHeader;
class VideoInput;

// One frame's data as a file holds it; each source and sink has its own kind.
struct FileFrame {
    virtual ~FileFrame() = default;
};

// What a source tells a sink about its frames, so that the output keeps
// what the input had.
struct SourceFormat {
    FileKind kind = FileKind::png;
    FrameSize size;
    // Pictures made from these frames (when they are not pictures already):
    // 8-bit RGB, or 16-bit for deeper samples.
    int picture_depth = 8;
    // A 4:4:4 Y4M stream made from them: 8-bit or 16-bit samples.
    int stream_depth = 16;
    // The input's own stream header when it is Y4M: a Y4M output keeps it
    // and each frame's tags. It lives as long as the source.
    const Y4mHeader* y4m_header = nullptr;
    // A video input, whose streams, tags and chapters a video output keeps.
    // It lives as long as the source.
    const VideoInput* video = nullptr;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual std::unique_ptr<FileFrame> make_frame() const = 0;
    // Reads the next frame; false after the last.
    virtual bool read(FileFrame& frame) = 0;
    // Fills `pixels`, whatever buffer it holds. A source whose frames hold
    // the pixels as they are (raw YC48) trades buffers with `frame` instead
    // of copying: `frame` then holds no data until it is read into again,
    // and no sink looks at it (see FrameSink::from_pixels).
    virtual void to_pixels(FileFrame& frame, YcFrame& pixels) const = 0;
    virtual std::optional<long> frame_count() const = 0;
    virtual SourceFormat format() const = 0;
    virtual const std::string& name() const = 0;
    // Damage found after the last complete frame, once read() returned false
    // (see damage_after_frames()). The run keeps the frames before it and
    // warns; damage before any frame fails it.
    virtual std::optional<std::string> trailing_damage() const {
        return std::nullopt;
    }
    // Damage found anywhere in a video file, once read() returned false: what
    // was damaged and how many frames came out, in a sentence of its own.
    // The run warns of it; with no frame at all it fails.
    virtual std::optional<std::string> decoding_damage() const {
        return std::nullopt;
    }
    FileKind kind() const {
        return format().kind;
    }
    FrameSize frame_size() const {
        return format().size;
    }
};

// The one way every format describes what follows its last complete frame:
// "the data from byte 1234 on is not a complete frame (<what>)".
inline std::string damage_after_frames(unsigned long long offset, const std::string& what) {
    return "the data from byte " + std::to_string(offset) + " on is not a complete frame (" + what +
           ")";
}

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual std::unique_ptr<FileFrame> make_frame() const = 0;
    // `from` is the source's data of the same frame: samples the filter left
    // as they were come back as they were read (for Y4M and PNG sources,
    // whose frames keep their data). A sink whose frames hold the pixels as
    // they are (raw YC48) trades buffers with `pixels` instead of copying:
    // `pixels` then holds a buffer of no particular content or size.
    virtual void from_pixels(YcFrame& pixels, const FileFrame& from, FileFrame& out) const = 0;
    virtual void write(const FileFrame& frame) = 0;
    // True once the sink takes no more frames (a video output's -t or
    // -frames:v): the run stops reading. Asked from any thread.
    virtual bool full() const {
        return false;
    }
    // After the last frame: puts the output in place.
    virtual void finish() = 0;
    virtual const std::string& name() const = 0;
    // True when what was written reached the target already.
    virtual bool is_direct() const = 0;
};

struct InputOptions {
    std::optional<FrameSize> yc48_size;  // required for raw YC48
    unsigned long long max_pixels;
    std::optional<FileKind> kind;  // as given on the command line
    // The first picture of a numbered input; by default the first of 0 to 4.
    std::optional<long> start_number;
};

// A frame rate of frames per seconds, both positive, as Y4M's F tag holds it.
struct FrameRate {
    int frames = 25;
    int seconds = 1;
};

struct OutputOptions {
    // The number of a numbered output's first picture.
    long start_number = 1;
    // The rate of a Y4M output whose input has none (pictures or YC48).
    FrameRate frame_rate;
    // ffmpeg's output options for a video output (the words after --).
    std::vector<std::string> encoder_arguments;
};

// Opens `path`: "-" or /dev/stdin for standard input, a name with a number
// conversion (frame_%04d.png) for a picture sequence, or a file, read as a
// stream (pipes and process substitutions work). Reads what is needed to know
// the frame format; warnings about the input go to standard error.
std::unique_ptr<FrameSource> open_source(const std::string& path, const InputOptions& options);

}  // namespace filter_host
