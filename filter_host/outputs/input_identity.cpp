// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/outputs/input_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "filter_host/formats/numbered_names.h"
#include "filter_host/host_error.h"
#include "filter_host/standard_streams.h"

namespace filter_host {

// Records (device, inode) pairs for regular files only, so pipes and terminals are never compared.
// A name that exists is taken as one file even if it looks numbered. Otherwise each picture in
// numbered_range() is added, and missing numbers are skipped.
InputFiles::InputFiles(const std::string& input, std::optional<long> start_number) {
    auto add = [&](const struct stat& info) {
        if (S_ISREG(info.st_mode)) {
            files_.emplace_back(info.st_dev, info.st_ino);
        }
    };
    struct stat info {};
    if (names_standard_input(input)) {
        if (fstat(0, &info) == 0) {
            add(info);
        }
        return;
    }
    if (stat(input.c_str(), &info) == 0) {
        add(info);
        return;
    }
    if (is_numbered_pattern(input)) {
        const auto [first, count] = numbered_range(input, start_number);
        for (long n = first; n < first + count; ++n) {
            if (stat(numbered_name(input, n).c_str(), &info) == 0) {
                add(info);
            }
        }
    }
}

void InputFiles::refuse_as_output(const std::string& output) const {
    struct stat info {};
    // For standard output, descriptor 1 is checked. An output that does not exist yet, or is not a
    // regular file, cannot overwrite an input, so nothing is refused.
    const bool known =
        names_standard_output(output) ? fstat(1, &info) == 0 : stat(output.c_str(), &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        return;
    }
    const auto same = [&](const auto& file) {
        return file.first == info.st_dev && file.second == info.st_ino;
    };
    // Comparing device and inode catches hard links and symlinks to the input under any other
    // name.
    if (std::any_of(files_.begin(), files_.end(), same)) {
        fail(names_standard_output(output) ? "standard output" : output,
             "output would overwrite the input file");
    }
}

}  // namespace filter_host
