// SPDX-License-Identifier: GPL-2.0-or-later
// The sinks: where a run's frames go, each output put in place only when
// complete (atomic_output.h, output_sequence.h), in the formats of
// formats/, which know nothing of placing files.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/y4m_io.h"

namespace filter_host {

class InterruptionGuard;
class InputFiles;

// The format of the output: the option, else its name, else the input's.
FileKind output_kind(const std::string& path, FileKind input_kind, std::optional<FileKind> option);

// The Y4M header of a stream made from frames that are not Y4M (pictures
// or YC48): 4:4:4 at the source's depth, at `rate`.
Y4mHeader y4m_header_for(const SourceFormat& source, const std::string& source_name,
                         FrameRate rate);

// A video output: the frames encoded into `path`'s container.
std::unique_ptr<FrameSink> make_video_sink(const std::string& path, const FrameSource& source,
                                           const OutputOptions& options,
                                           InterruptionGuard* interruption);

// A sink writing `kind` to path ("-" for standard output, a numbered name
// for a picture sequence), fed by `source`, which must outlive it, as
// `inputs`, which a picture of a sequence must not be.
std::unique_ptr<FrameSink> make_sink(FileKind kind, const std::string& path,
                                     const FrameSource& source, const OutputOptions& options,
                                     InterruptionGuard* interruption, const InputFiles& inputs);

}  // namespace filter_host
