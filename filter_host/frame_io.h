// Where frames come from and go to: PNG pictures, Y4M streams and raw YC48,
// chosen from the files' contents and names.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "filter_host/yc48_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

enum class FileKind { png, y4m, yc48 };

const char* kind_name(FileKind kind);

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // False after the last frame.
    virtual bool next(YcFrame& frame) = 0;
    virtual std::optional<long> frame_count() const = 0;
    virtual FileKind kind() const = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const YcFrame& frame) = 0;
};

struct InputOptions {
    std::optional<FrameSize> yc48_size;  // required for raw YC48
    unsigned long long max_pixels;
};

// Opens `path` ("-" for standard input, read as Y4M, or as YC48 when a size is
// given) and reads what is needed to know the frame format.
std::unique_ptr<FrameSource> open_source(const std::string& path, const InputOptions& options);

// The format an output file gets: from its name, or the input's for "-".
FileKind output_kind(const std::string& path, FileKind input_kind);

// A sink writing to `out` (labelled `name`) in `kind`, fed by `source`, which
// must outlive it: PNG and Y4M outputs take layout and headers from their input.
std::unique_ptr<FrameSink> make_sink(FileKind kind, std::FILE* out, const std::string& name,
                                     const FrameSource& source);

}  // namespace filter_host
