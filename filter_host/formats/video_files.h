// SPDX-License-Identifier: GPL-2.0-or-later
// Video files (anything ffmpeg reads, written by the container the name's
// extension gives): ffmpeg decodes them into a Y4M stream on a pipe and
// encodes the filtered Y4M stream from a pipe, the way an image tool hands
// formats it does not know to a delegate.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace filter_host {

// What ffprobe tells of a video file: its first video stream and the rest.
struct VideoFileInfo {
    std::string path;
    std::string codec;
    std::string pixel_format;
    // The Y4M pixel format it is decoded into: the stream's depth and chroma,
    // or 4:4:4 where Y4M has no layout of its own (RGB, 4:1:1, 4:4:0).
    std::string y4m_pixel_format;
    // ffmpeg's names, empty where the file does not say.
    std::string colour_range;
    std::string colour_matrix;
    std::string colour_transfer;
    std::string colour_primaries;
    std::string field_order;
    // When the video's first frame is shown, in seconds, as ffprobe says it
    // ("0.023000"); empty for none.
    std::string start_time;
    std::vector<std::string> audio_codecs;
    // The frames the container declares, where it does (MP4 and MOV do,
    // Matroska does not): for the progress bar, never trusted beyond it.
    std::optional<long> declared_frames;
};

// The paths of ffmpeg and ffprobe; throws HostError saying how to get them
// when either is missing. `why` ends "is needed to ..." in the message.
std::string ffmpeg_program(const std::string& subject, const std::string& why);
std::string ffprobe_program(const std::string& subject, const std::string& why);

// Runs ffprobe on `path`; throws HostError with ffprobe's own words when
// ffmpeg cannot read it or it holds no video.
VideoFileInfo probe_video_file(const std::string& path);

// ffmpeg's arguments that decode `info` into a Y4M stream on standard output.
std::vector<std::string> decoder_arguments(const VideoFileInfo& info);

// True when the name ends in the extension of a video container this host
// writes (.mp4, .mkv, .mov, .webm, ...), in any case.
bool is_video_name(const std::string& path);

// The extensions is_video_name() takes, for messages: "mp4, mkv, ...".
std::string video_extensions();

// ffmpeg's arguments that encode a Y4M stream on standard input into
// `output` (descriptor 3 of the encoder, a temporary the host puts in place)
// in the container and codec its extension gives, at a visually lossless
// quality. With `source`, its pixel format, colour tags and field order are
// kept and its audio, subtitles, chapters and metadata copied. `extra`
// follows the defaults, so that it overrides them.
std::vector<std::string> encoder_arguments(const std::string& output, const VideoFileInfo* source,
                                           const std::vector<std::string>& extra);

}  // namespace filter_host
