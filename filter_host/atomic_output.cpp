// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/atomic_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "filter_host/formats/numbered_names.h"
#include "filter_host/host_error.h"
#include "filter_host/interruption.h"

namespace filter_host {
namespace {

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".", so a file name can always be joined to
// the result with a slash.
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// umask can only be read by setting it, so it is set to 0 and restored at once; under a mask of
// 022 the result is 0644.
mode_t file_mode_under_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string error_text(int error = errno) {
    return std::strerror(error);
}

// The file a path leads to through symbolic links, which need not exist yet
// (a link may point to a file still to be made).
std::string final_target(std::string path) {
    // A failing lstat ends the walk with the path as it is, so a link to a file that does not
    // exist yet resolves to that file's name.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        // readlink does not add a terminator, and a length that fills the whole buffer may be cut
        // short, so that path is returned unresolved.
        if (length < 0 || static_cast<size_t>(length) >= buffer.size()) {
            return path;
        }
        std::string next(buffer.data(), static_cast<size_t>(length));
        // A relative link target is taken from the directory holding the link, not from the
        // working directory.
        path = next.starts_with('/') ? next : directory_of(path) + "/" + next;
    }
    fail(path, "too many levels of symbolic links");
}

// A hidden name beside `path` with `suffix` (six characters) at the end:
// the file's own name where that fits the file system's limit, a short one
// otherwise, so that the longest names work too.
std::string hidden_name(const std::string& path, const std::string& suffix) {
    // The two dots and the suffix must fit beside the base name: with a NAME_MAX of 255, a
    // 248-character name needs 256 and takes the short form.
    const std::string base = base_name(path);
    const std::string name =
        base.size() + 2 + suffix.size() <= NAME_MAX ? "." + base + "." : ".filter-host.";
    return directory_of(path) + "/" + name + suffix;
}

std::string random_suffix() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    // The upper bound drops the string's terminating zero, so the index covers the 62 letters and
    // digits.
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = letters[pick(generator)];
    }
    return suffix;
}

// Gives the unnamed file open on `fd` the name `path`; false with errno set.
bool link_unnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Links the unnamed file to a new hidden name beside `path` and returns it.
std::string link_hidden(int fd, const std::string& path) {
    // EEXIST means the random name was already taken, so another one is tried, up to 100 times;
    // any other error ends the attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = hidden_name(path, random_suffix());
        if (link_unnamed(fd, hidden)) {
            return hidden;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    fail(path, "cannot move output into place: " + error_text());
}

// A frame is megabytes; a pipe holds 64 KiB unless asked for more, and its
// reader (an encoder) and the host then take turns every 64 KiB. A larger
// pipe lets both run. Where the system refuses, the pipe stays as it was.
void widen_pipe(std::FILE* file) {
    struct stat info {};
    const int fd = fileno(file);
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
        // The result is ignored on purpose: a pipe the system will not enlarge still works at its
        // current size.
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    }
}

}  // namespace

bool names_standard_input(const std::string& path) {
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

bool names_standard_output(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// `reported_` stays empty for pictures in a sequence, so the interruption guard has no name of its
// own to report for them.
AtomicOutput::AtomicOutput(std::string target, InterruptionGuard* interruption, bool reported_alone)
    : target_(std::move(target)),
      name_(target_),
      interruption_(interruption),
      reported_(reported_alone ? target_ : std::string()) {
    if (names_standard_output(target_)) {
        name_ = "standard output";
        file_ = stdout;
        direct_ = true;
        widen_pipe(file_);
        return;
    }
    // Writing to the resolved target replaces the file a link leads to while leaving the link
    // itself in place.
    path_ = final_target(target_);
    struct stat info {};
    const bool exists = stat(path_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        fail(target_, "is a directory");
    }
    // FIFOs, devices and other non-regular files cannot be replaced by a rename, so they are
    // written in place.
    if (exists && !S_ISREG(info.st_mode)) {
        open_direct();
        return;
    }
    // An unnamed file comes first because it leaves nothing behind if the process dies; the hidden
    // named file is the fallback.
    if (!open_unnamed()) {
        open_named();
    }
    if (exists) {
        // The replacement keeps the file's owner (where allowed) and mode.
        if (fchown(fileno(file_), info.st_uid, info.st_gid) != 0) {
        }
        // fchmod comes after fchown, which can clear the set-user-ID and set-group-ID bits that
        // the copied mode may contain.
        fchmod(fileno(file_), info.st_mode & 07777);
    }
}

void AtomicOutput::open_direct() {
    // A pipe's reader, a terminal or a device takes the bytes as they come.
    direct_ = true;
    const int fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail(target_, "cannot open for writing: " + error_text());
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        fail(target_, "cannot open for writing: " + error_text());
    }
    widen_pipe(file_);
}

bool AtomicOutput::open_unnamed() {
    // The name is given through /proc, which must be there to give it.
    if (access("/proc/self/fd", X_OK) != 0) {
        return false;
    }
    // O_TMPFILE makes a file with no name in the target's directory, so linking it later stays on
    // the same file system.
    const int fd = open(directory_of(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        return false;
    }
    if (interruption_) {
        // It is registered without a temporary name because an unnamed file has nothing to remove.
        interruption_->add_pending(this, reported_);
    }
    return true;
}

void AtomicOutput::open_named() {
    std::string pattern = hidden_name(path_, "XXXXXX");
    // The six X's are replaced by a unique suffix; the file is created with mode 0600, which
    // fchmod then widens to what an ordinary creation would give under the umask.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(target_, "cannot create output: " + error_text());
    }
    // The name is recorded and registered before fdopen, so an interruption from here on removes
    // the file.
    temporary_ = pattern;
    if (interruption_) {
        interruption_->add_pending(this, reported_, temporary_);
    }
    fchmod(fd, file_mode_under_umask());
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const std::string why = error_text();
        close(fd);
        unlink(temporary_.c_str());
        fail(target_, "cannot create output: " + why);
    }
}

// Output that was never committed is abandoned: a direct target keeps the bytes it already took,
// an unnamed file vanishes when it is closed, and a hidden name is unlinked.
AtomicOutput::~AtomicOutput() {
    if (file_ == stdout || committed_) {
        return;
    }
    if (file_) {
        std::fclose(file_);
    }
    if (direct_) {
        return;
    }
    auto remove = [&] {
        if (!temporary_.empty()) {
            unlink(temporary_.c_str());
        }
        if (interruption_) {
            interruption_->forget_pending(this);
        }
    };
    if (interruption_) {
        interruption_->settle(remove);
    } else {
        remove();
    }
}

void AtomicOutput::close_file() {
    const bool closed = std::fclose(file_) == 0;
    // errno is saved at once because building the message could change it, and file_ is cleared
    // first so the destructor never closes the stream a second time.
    const int why = errno;
    file_ = nullptr;
    if (!closed) {
        fail(target_, "write failed: " + error_text(why));
    }
}

void AtomicOutput::complete() {
    if (completed_) {
        return;
    }
    // The flag is set before the checks, so a failure is reported once and a later call does not
    // flush again.
    completed_ = true;
    const bool written =
        std::fflush(file_) == 0 && !std::ferror(file_) && (direct_ || fsync(fileno(file_)) == 0);
    if (!written) {
        fail(name_, "write failed: " + error_text());
    }
}

// Frees the descriptor of a finished picture. An unnamed file must be linked to a hidden name
// first, because closing it would discard it, and it is registered again with that name so an
// interruption removes it.
void AtomicOutput::release() {
    complete();
    if (!file_ || direct_) {
        return;
    }
    auto name_it = [&] {
        if (temporary_.empty()) {
            temporary_ = link_hidden(fileno(file_), path_);
            if (interruption_) {
                interruption_->add_pending(this, reported_, temporary_);
            }
        }
    };
    if (interruption_) {
        interruption_->settle(name_it);
    } else {
        name_it();
    }
    close_file();
}

void AtomicOutput::place() {
    if (file_ == stdout) {
        committed_ = true;
        return;
    }
    if (direct_) {
        committed_ = true;
        close_file();
        return;
    }
    int why = 0;
    auto settle = [&] {
        // An unnamed file takes a free name at once, and an existing one
        // through a hidden name and a rename, which replaces it atomically.
        if (temporary_.empty() && link_unnamed(fileno(file_), path_)) {
            return true;
        }
        if (temporary_.empty() && errno != EEXIST) {
            why = errno;
            return false;
        }
        if (temporary_.empty()) {
            temporary_ = link_hidden(fileno(file_), path_);
        }
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            // errno is kept in `why` because the unlink and close_file that follow may overwrite
            // it.
            why = errno;
            unlink(temporary_.c_str());
            temporary_.clear();
            return false;
        }
        temporary_.clear();
        return true;
    };
    bool placed = false;
    if (interruption_) {
        placed = interruption_->settle([&] {
            const bool done = settle();
            interruption_->forget_pending(this);
            return done;
        });
    } else {
        placed = settle();
    }
    // committed_ is set even after a failed rename (whose hidden name is already unlinked), so the
    // destructor does not try to remove the output again.
    committed_ = true;
    if (file_) {
        close_file();
    }
    if (!placed) {
        fail(target_, "cannot move output into place: " + error_text(why));
    }
}

void AtomicOutput::commit() {
    if (file_ == stdout) {
        committed_ = true;
        // Standard output is only flushed, never synced or renamed.
        if (std::fflush(stdout) != 0) {
            fail(name_, "write failed: " + error_text());
        }
        return;
    }
    complete();
    place();
}

OutputSequence::OutputSequence(std::string pattern, long first_number,
                               InterruptionGuard* interruption, const InputFiles* inputs)
    : pattern_(std::move(pattern)),
      first_number_(first_number),
      interruption_(interruption),
      inputs_(inputs) {
    // Each picture waiting to be placed keeps its descriptor while there are
    // enough, so that a killed run leaves nothing; the rest get hidden names.
    rlimit files{};
    // The soft limit on descriptors is raised to the hard limit and read back, since the raise may
    // be refused.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        constexpr rlim_t kept_for_the_rest = 64;
        // 64 descriptors are left for other uses: a limit of 1024 allows 960 open pictures, and a
        // limit of 128 or less gives 0, so every picture is released.
        open_at_most_ = files.rlim_cur > 2 * kept_for_the_rest
                            ? static_cast<size_t>(files.rlim_cur - kept_for_the_rest)
                            : 0;
    }
    if (interruption_) {
        interruption_->add_pending(this, pattern_);
    }
}

AtomicOutput& OutputSequence::next() {
    if (!pictures_.empty()) {
        // Before a new picture is made, the previous one is flushed and synced; once the sequence
        // holds open_at_most_ pictures it also gives up its descriptor.
        if (pictures_.size() >= open_at_most_) {
            pictures_.back()->release();
        } else {
            pictures_.back()->complete();
        }
    }
    const std::string path =
        numbered_name(pattern_, first_number_ + static_cast<long>(pictures_.size()));
    if (inputs_) {
        // The check comes before the output is created, so an input file is never opened for
        // writing.
        inputs_->refuse_as_output(path);
    }
    // A signal reports the sequence as not written, not picture by picture.
    pictures_.push_back(std::make_unique<AtomicOutput>(path, interruption_, false));
    return *pictures_.back();
}

OutputSequence::~OutputSequence() {
    // Destroying the pictures first lets each one remove its uncommitted output before the
    // sequence stops being pending.
    pictures_.clear();
    if (interruption_) {
        interruption_->forget_pending(this);
    }
}

void OutputSequence::commit() {
    // Every picture is flushed and synced before any is placed, so a write failure stops the run
    // while no existing file has been replaced yet.
    for (auto& picture : pictures_) {
        picture->complete();
    }
    auto place_all = [&] {
        for (auto& picture : pictures_) {
            picture->place();
        }
    };
    if (interruption_) {
        // A signal waits until every picture is in place.
        interruption_->settle([&] {
            place_all();
            interruption_->forget_pending(this);
        });
    } else {
        place_all();
    }
}

InputFiles::InputFiles(const std::string& input, std::optional<long> start_number) {
    // Only regular files are recorded, by device and inode; pipes and terminals cannot be
    // overwritten by an output.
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
    // A path that exists is taken as one file, even when it also reads as a numbered pattern.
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
    // Comparing device and inode catches the same file reached through another path, a hard link
    // or standard output; an output that does not exist yet or is not regular passes.
    const bool known =
        names_standard_output(output) ? fstat(1, &info) == 0 : stat(output.c_str(), &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        return;
    }
    const auto same = [&](const auto& file) {
        return file.first == info.st_dev && file.second == info.st_ino;
    };
    if (std::any_of(files_.begin(), files_.end(), same)) {
        fail(names_standard_output(output) ? "standard output" : output,
             "output would overwrite the input file");
    }
}

}  // namespace filter_host
