// SPDX-License-Identifier: GPL-2.0-or-later
// Where a run's output goes. A regular file appears only when complete and
// leaves nothing behind otherwise: data goes to an unnamed file in the
// target's folder (O_TMPFILE), which gets the target's name when placed,
// replacing an existing target atomically and keeping its mode. Where the
// file system has no unnamed files, or a sequence has more pictures than
// descriptors, the data is named in the hidden staging folder beside the
// target (see output_staging.h). A symbolic link is followed: its target
// is replaced and the link stays. "-" and /dev/stdout write to standard
// output; a named pipe, a device or another special file is written
// directly, as it cannot be replaced.
//
// One output and the pictures of a sequence are put in place by the same
// step, place_together(): in order, each old file kept aside in the staging
// folder (a hard link) until the last new one is in place, so that a failure
// or a signal before then puts every old file back. Only the last rename
// cannot be taken back, and needs no old copy.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace filter_host {

class InterruptionGuard;
class Stagings;

class AtomicOutput {
public:
    // `interruption`, when given, removes what the output named if a signal
    // ends the run. A single output reports its target as not written then;
    // a picture of a sequence (`stagings` given: the sequence's) leaves that
    // to the sequence.
    explicit AtomicOutput(std::string target, InterruptionGuard* interruption = nullptr,
                          Stagings* stagings = nullptr);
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
    // complete(), then puts the output in place.
    void commit();
    // Writes out what is buffered and syncs it; no more bytes may follow.
    void complete();
    // Frees the descriptor of a completed output that waits to be placed,
    // naming an unnamed file in the staging folder.
    void release();

private:
    friend void place_together(const std::vector<AtomicOutput*>&, const std::string&, const void*,
                               InterruptionGuard*, Stagings&);
    void open_direct();
    bool open_unnamed();
    void open_named();
    void close_file();
    // One output's part of place_together(), under the guard's lock: false
    // with `why` set when it failed, the target as it was.
    bool put_in_place(bool keep_old, int& why);
    // Undoes put_in_place(); false when the old file cannot come back.
    bool take_back();

    std::string target_;  // as given
    std::string name_;
    std::string path_;  // the file replaced: the target, or the file its links lead to
    InterruptionGuard* interruption_ = nullptr;
    std::unique_ptr<Stagings> own_stagings_;
    Stagings* stagings_ = nullptr;
    bool reported_alone_ = true;
    std::FILE* file_ = nullptr;
    std::string temporary_;  // the data's name in the staging folder, if any
    std::string old_aside_;  // the old file's name there while placing
    bool had_old_ = false;
    bool direct_ = false;
    bool completed_ = false;
    bool committed_ = false;
};

// Puts completed outputs in place as one step, in order (see above);
// `label` names them all in messages, and `owner`'s entry in the guard
// reports them as not written until they are placed. Throws HostError when an output
// cannot be placed: then every output is as it was before, or, where an old
// file could not be put back either, the message says which files are new
// and where the old ones are kept. A signal that comes before the last
// rename takes every output back and leaves the run to the signal.
void place_together(const std::vector<AtomicOutput*>& outputs, const std::string& label,
                    const void* owner, InterruptionGuard* interruption, Stagings& stagings);

}  // namespace filter_host
