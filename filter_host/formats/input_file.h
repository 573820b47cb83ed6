// SPDX-License-Identifier: GPL-2.0-or-later
// Opening an input for reading as a stream, and looking at its first bytes
// without losing them, even where it cannot seek (a pipe, standard input).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace filter_host {

// Closes a file unless it is standard input.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f && f != stdin) {
            std::fclose(f);
        }
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// "-" or a name of standard input gives stdin; a folder or a file that
// cannot be opened throws HostError.
FileHandle open_input(const std::string& path);

bool is_regular(std::FILE* file);

// Takes up to `count` bytes from the start of `file` and leaves `file`
// reading from its start again: a regular file seeks back; anything else is
// replaced by a stream that gives back the bytes taken and then reads on.
// `file` must not have been read yet; `name` names it in errors.
std::string peek_start(FileHandle& file, size_t count, const std::string& name);

}  // namespace filter_host
