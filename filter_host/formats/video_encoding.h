// SPDX-License-Identifier: GPL-2.0-or-later
// What a video output is encoded with: the options after -- on the command
// line, as ffmpeg's output options, and the encoder chosen for the source,
// the container and those options.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filter_host/formats/libav.h"

namespace filter_host {

// The options after --, read as ffmpeg reads its output options.
struct OutputRequest {
    struct Option {
        std::string word;  // as given, "-b:v", for messages
        std::string name;  // without the dash and the stream: "b"
        char stream = 0;   // 'v', 'a', 's' or 0 for none
        std::string value;
    };
    std::optional<std::string> video_encoder;                   // -c:v, -vcodec
    std::optional<std::string> audio_encoder;                   // -c:a, -acodec ("copy" too)
    std::optional<std::string> subtitle_encoder;                // -c:s, -scodec
    std::optional<std::string> pixel_format;                    // -pix_fmt
    std::optional<int64_t> duration;                            // -t, in AV_TIME_BASE units
    std::optional<long> frames;                                 // -frames:v, -vframes
    bool no_audio = false;                                      // -an
    bool no_subtitles = false;                                  // -sn
    bool no_data = false;                                       // -dn
    std::vector<std::pair<std::string, std::string>> metadata;  // -metadata KEY=VALUE
    // The rest, for the encoders or the muxer, whichever has the option.
    std::vector<Option> options;
};

// Throws HostError naming the word that is not an output option or lacks
// its value.
OutputRequest parse_output_request(const std::vector<std::string>& words);

// What the source of a video output was: the codec and profile of a video
// file (none for pictures and Y4M), its planar pixel format and size.
struct VideoOrigin {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    AVPixelFormat pixel_format = AV_PIX_FMT_YUV420P;
    int width = 0;
    int height = 0;
};

struct VideoEncoding {
    const AVCodec* encoder = nullptr;
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
    // The encoder's options: the defaults of the choice, then the request's.
    std::vector<std::pair<std::string, std::string>> options;
};

// The encoder of `origin` in `container`: the source's own codec where an
// encoder for it exists and the container holds it, at the source's depth and
// chroma where players take them; otherwise H.264 (VP9 for WebM). Notes each
// change the user may not expect under `name`; throws HostError for a request
// that cannot be met (an unknown encoder, a pixel format it does not take,
// an odd size that its chroma cannot have).
VideoEncoding choose_video_encoding(const AVOutputFormat& container, const VideoOrigin& origin,
                                    const OutputRequest& request, const std::string& name);

// Hands the request's other options to `encoder` (video or audio, by the
// option's stream) and the muxer: each to the first that has it. Throws
// HostError naming an option neither has.
struct OptionTargets {
    std::vector<std::pair<std::string, std::string>> video;
    std::vector<std::pair<std::string, std::string>> audio;
    std::vector<std::pair<std::string, std::string>> muxer;
};
OptionTargets place_options(const OutputRequest& request, const AVCodec& video_encoder,
                            const AVCodec* audio_encoder, const AVOutputFormat& container);

}  // namespace filter_host
