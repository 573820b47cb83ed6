// SPDX-License-Identifier: GPL-2.0-or-later
// The regular files a run reads, by device and inode: the one place that
// decides whether an output would overwrite the input.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace filter_host {

// The input file, the file on standard input, or every picture of a
// numbered input.
class InputFiles {
public:
    // `start_number`: the first picture of a numbered input, as
    // numbered_range() takes it.
    explicit InputFiles(const std::string& input, std::optional<long> start_number = std::nullopt);
    // Throws HostError when writing `output` (standard output for "-"),
    // under any name, link or number, would overwrite a file the run reads.
    void refuse_as_output(const std::string& output) const;

private:
    std::vector<std::pair<dev_t, ino_t>> files_;
};

}  // namespace filter_host
