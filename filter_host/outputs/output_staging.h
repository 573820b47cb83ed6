// SPDX-License-Identifier: GPL-2.0-or-later
// The one kind of hidden entry the host makes: a folder named
// ".filter-host-XXXXXX" beside its outputs, which holds what has to be
// named before it is put in place (outputs where the file system has no
// unnamed files, pictures beyond the descriptors a process may keep, a new
// file on its way over an old one) and the old pictures of a sequence kept
// aside until every new one is in place. The run that made it holds a lock
// on it and removes it; one that was killed leaves it behind, and the next
// run writing into that folder removes every such folder nobody holds.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace filter_host {

class InterruptionGuard;

inline constexpr const char* staging_prefix = ".filter-host-";

// The folder of `path`, "." for a bare name.
std::string directory_of(const std::string& path);

// Raises the soft limit on open descriptors to the hard one, and returns
// the limit (0 when unknown).
unsigned long raise_descriptor_limit();

// Removes a hidden entry of ours: a file, or a folder with the files in it.
void remove_hidden_entry(const std::string& path);

// Removes, once per folder and run, the staging folders that earlier runs
// left in `folder` and nobody holds any more.
void remove_abandoned_staging(const std::string& folder);

class Staging {
public:
    // Nothing is made until a name is asked for. `interruption`, when given,
    // removes the folder if a signal or exit() ends the run.
    Staging(std::string folder, InterruptionGuard* interruption);
    // Removes the folder and all in it, unless kept.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // A free name in the staging folder, made first if need be: "<stem>-N".
    std::string name(const std::string& stem);
    // Opens a new file under a free name; returns the descriptor and puts
    // the name in `path`. Throws HostError naming `subject` on failure.
    int create_file(const std::string& subject, std::string& path);
    // Leaves the folder where it is when the object dies: it holds the only
    // copy of something.
    void keep();
    // The folder, empty until made.
    const std::string& path() const {
        return path_;
    }
    // Removes the folder now (it is made again if a name is asked for).
    void remove();

private:
    void make(const std::string& subject);

    std::string folder_;
    InterruptionGuard* interruption_;
    std::string path_;
    int lock_fd_ = -1;
    unsigned long next_ = 0;
    bool kept_ = false;
};

// The staging folders of a run's outputs, one per folder they are in.
class Stagings {
public:
    explicit Stagings(InterruptionGuard* interruption) : interruption_(interruption) {}
    // The staging folder beside the file `path`.
    Staging& beside(const std::string& path);
    void keep_all();
    // Every staging folder that was made.
    std::string made_list() const;

private:
    InterruptionGuard* interruption_;
    std::map<std::string, std::unique_ptr<Staging>> by_folder_;
};

}  // namespace filter_host
