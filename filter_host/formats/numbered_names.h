// SPDX-License-Identifier: GPL-2.0-or-later
// Numbered picture sequences: names with one printf-style number in them
// (frame_%04d.png), the name of each picture and the pictures that exist.
#pragma once

#include <optional>
#include <string>

namespace filter_host {

// True when path names a numbered sequence: one printf-style %d, with an
// optional zero-padded width (%04d).
bool is_numbered_pattern(const std::string& path);
// The name of picture `number` of a numbered sequence.
std::string numbered_name(const std::string& pattern, long number);

// The pictures a numbered input is read from: from `first`, or by default
// from the first number of 0 to 4 that exists (as ffmpeg writes and reads
// them), to the last before a gap.
struct NumberedRange {
    long first = 0;
    long count = 0;  // none when no picture exists
};
NumberedRange numbered_range(const std::string& pattern, std::optional<long> first = std::nullopt);

// The lowest number of a picture of the sequence in its folder, whatever
// the number; none when no file there fits the pattern.
std::optional<long> lowest_number_present(const std::string& pattern);

// A numbered name for the pictures in folder `dir` (dir/frame_%04d.png for
// frame_0001.png, frame_0002.png, ...): the most common name pattern among
// its PNG files; none when it holds no numbered PNG.
std::optional<std::string> numbered_pattern_in(const std::string& dir);

// True when picture `number` of a numbered sequence exists.
bool numbered_picture_exists(const std::string& pattern, long number);

// True when `path` names a numbered output (a picture sequence).
bool is_numbered_output(const std::string& path);
// True when `path` names a numbered input: a numbered name that is not
// itself a file.
bool is_numbered_input(const std::string& path);

}  // namespace filter_host
