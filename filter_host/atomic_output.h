// SPDX-License-Identifier: GPL-2.0-or-later
// Where a run's output goes. A regular file appears only when complete and
// leaves nothing behind otherwise, even when the process is killed: data goes
// to an unnamed file in the target's folder (O_TMPFILE), which gets the
// target's name on commit(), replacing an existing target atomically and
// keeping its mode. Where the file system has no unnamed files, a hidden
// temporary file beside the target takes its place, removed if the object
// dies uncommitted or a signal ends the run. A symbolic link is followed:
// its target is replaced and the link stays. "-" and /dev/stdout write to
// standard output; a named pipe, a device or another special file is written
// directly, as it cannot be replaced.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace filter_host {

class InterruptionGuard;

class AtomicOutput {
public:
    // `interruption`, when given, removes a named temporary file if a signal
    // ends the run and reports the target as not written, unless it is one
    // of several files reported together (`reported_alone` false).
    explicit AtomicOutput(std::string target, InterruptionGuard* interruption = nullptr,
                          bool reported_alone = true);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    std::FILE* file() const {
        return file_;
    }
    // The target as messages name it ("standard output" for "-").
    const std::string& name() const {
        return name_;
    }
    // True when bytes reach the target as they are written, so that a failed
    // run cannot take them back.
    bool is_direct() const {
        return direct_;
    }
    // complete(), then place().
    void commit();
    // Writes out what is buffered and syncs it; no more bytes may follow.
    void complete();
    // Frees the descriptor of a completed output that waits to be placed,
    // giving an unnamed file a hidden temporary name.
    void release();
    // Puts a completed output in its target's place.
    void place();

private:
    void open_direct();
    bool open_unnamed();
    void open_named();
    void close_file();

    std::string target_;  // as given
    std::string name_;
    std::string path_;  // the file replaced: the target, or the file its links lead to
    std::string temporary_;
    InterruptionGuard* interruption_ = nullptr;
    std::string reported_;  // the name a signal reports as not written, or none
    std::FILE* file_ = nullptr;
    bool direct_ = false;
    bool completed_ = false;
    bool committed_ = false;
};

// The pictures of a numbered output, numbered from `first_number` on (1
// unless the command line says otherwise). None is put in place
// before commit(), which places them all: a run that fails or is ended by a
// signal leaves none of its pictures, and the pictures of an earlier run as
// they were.
class InputFiles;
class OutputSequence {
public:
    OutputSequence(std::string pattern, long first_number, InterruptionGuard* interruption,
                   const InputFiles* inputs);
    ~OutputSequence();
    OutputSequence(const OutputSequence&) = delete;
    OutputSequence& operator=(const OutputSequence&) = delete;
    // The next picture's output; the one before is completed.
    AtomicOutput& next();
    void commit();

private:
    std::string pattern_;
    long first_number_;
    InterruptionGuard* interruption_;
    const InputFiles* inputs_;
    std::vector<std::unique_ptr<AtomicOutput>> pictures_;
    size_t open_at_most_ = 0;  // pictures that keep a descriptor until placed
};

// True for "-" and the names of standard input or output in /dev.
bool names_standard_input(const std::string& path);
bool names_standard_output(const std::string& path);

// The regular files a run reads, by device and inode: the input file, the
// file on standard input, or every picture of a numbered input. The one
// place that decides whether an output would overwrite the input.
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
