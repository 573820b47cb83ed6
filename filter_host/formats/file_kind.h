// SPDX-License-Identifier: GPL-2.0-or-later
// The kinds of frame files and how a file's kind is told: from an explicit
// option, from its name's extension or from its first bytes. PNG, Y4M and
// YC48 the host reads and writes itself; a video file ffmpeg decodes and
// encodes for it.
#pragma once

#include <optional>
#include <string>

namespace filter_host {

enum class FileKind { png, y4m, yc48, video };

// "PNG", "Y4M", "YC48" or "video", as messages name them.
const char* kind_name(FileKind kind);
// "png", "y4m" or "yc48"; throws HostError naming `option` otherwise.
FileKind parse_kind(const std::string& text, const std::string& option);
// The kind a name's extension (.png, .y4m, .yc48, a video container's such
// as .mp4 or .mkv, in any case) gives.
std::optional<FileKind> kind_from_name(const std::string& path);
// The kind the first bytes of a file show; raw YC48 has no signature.
std::optional<FileKind> kind_from_magic(const std::string& magic);
// The bytes kind_from_magic() looks at.
inline constexpr size_t magic_bytes = 9;

}  // namespace filter_host
