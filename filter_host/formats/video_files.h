// SPDX-License-Identifier: GPL-2.0-or-later
// The video containers this host writes, by the extensions that name them.
// Any other file that is not a picture, Y4M or YC48 is read as a video file
// (video_input.h).
#pragma once

#include <string>

namespace filter_host {

// True when the name ends in the extension of a video container this host
// writes (.mp4, .mkv, .mov, .webm, ...), in any case.
bool is_video_name(const std::string& path);

// The extensions is_video_name() takes, for messages: ".mp4, .mkv, ...".
std::string video_extensions();

// The muxer of the container the name's extension names, or null.
const char* muxer_of(const std::string& path);

}  // namespace filter_host
