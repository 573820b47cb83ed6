// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/file_kind.h"

#include <cctype>
#include <cstring>

#include "filter_host/formats/video_files.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// True when text ends with suffix, with each character of text lowered before comparing, so suffix
// must be lower case. "photo.PNG" matches ".png"; a text shorter than suffix never does.
bool ends_with(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::png:
            return "PNG";
        case FileKind::y4m:
            return "Y4M";
        case FileKind::yc48:
            return "YC48";
        case FileKind::video:
            return "video";
    }
    return "?";
}

// Exact, case-sensitive match, so "PNG" is refused; fail() names the option and the text together.
FileKind parse_kind(const std::string& text, const std::string& option) {
    if (text == "png") {
        return FileKind::png;
    }
    if (text == "y4m") {
        return FileKind::y4m;
    }
    if (text == "yc48") {
        return FileKind::yc48;
    }
    fail(option + " " + text, "unknown format; use png, y4m or yc48");
}

std::optional<FileKind> kind_from_name(const std::string& path) {
    if (ends_with(path, ".png")) {
        return FileKind::png;
    }
    if (ends_with(path, ".y4m")) {
        return FileKind::y4m;
    }
    if (ends_with(path, ".yc48")) {
        return FileKind::yc48;
    }
    // Only names that end in none of the three extensions above reach the video check.
    if (is_video_name(path)) {
        return FileKind::video;
    }
    return std::nullopt;
}

// Needs the whole signature: fewer than eight bytes never give PNG and fewer than nine never give
// Y4M.
std::optional<FileKind> kind_from_magic(const std::string& magic) {
    static const char png_magic[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (magic.size() >= 8 && std::memcmp(magic.data(), png_magic, 8) == 0) {
        return FileKind::png;
    }
    if (magic.size() >= 9 && magic.compare(0, 9, "YUV4MPEG2") == 0) {
        return FileKind::y4m;
    }
    return std::nullopt;
}

}  // namespace filter_host
