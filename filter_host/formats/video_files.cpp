// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/video_files.h"

#include <array>
#include <cctype>

namespace filter_host {
namespace {

// One container: up to three extensions that name it, with unused slots left null, and the muxer's
// short name as av_guess_format takes it.
struct Container {
    std::array<const char*, 3> extensions;
    const char* muxer;
};

// Each extension appears once, so the order of the rows decides no match; it only sets the order
// video_extensions() lists them in.
constexpr Container containers[] = {
    {{"mp4", "m4v"}, "mp4"}, {{"mkv"}, "matroska"}, {{"mov"}, "mov"},
    {{"webm"}, "webm"},      {{"avi"}, "avi"},      {{"ts", "m2ts", "mts"}, "mpegts"},
    {{"flv"}, "flv"},        {{"nut"}, "nut"},      {{"mpg", "mpeg"}, "mpeg"},
};

// Only a dot after the last slash counts, so "dir.v/clip" gives "" and "a/Clip.MP4" gives "mp4"; a
// name ending in a dot also gives "".
std::string lower_extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

}  // namespace

// The null slots of the three-slot arrays are skipped; an empty extension matches none.
const char* muxer_of(const std::string& path) {
    const std::string ext = lower_extension(path);
    for (const Container& c : containers) {
        for (const char* e : c.extensions) {
            if (e && ext == e) {
                return c.muxer;
            }
        }
    }
    return nullptr;
}

bool is_video_name(const std::string& path) {
    return muxer_of(path) != nullptr;
}

// Builds ".mp4, .m4v, .mkv, ...": the first extension takes only a dot, and each later one a
// comma, a space and a dot.
std::string video_extensions() {
    std::string list;
    for (const Container& c : containers) {
        for (const char* e : c.extensions) {
            if (e) {
                list += (list.empty() ? "." : ", .") + std::string(e);
            }
        }
    }
    return list;
}

}  // namespace filter_host
