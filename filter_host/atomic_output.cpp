#include "filter_host/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "filter_host/host_error.h"
#include "filter_host/interruption.h"

namespace filter_host {
namespace {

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

mode_t file_mode_under_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string error_text() {
    return std::strerror(errno);
}

}  // namespace

bool names_standard_input(const std::string& path) {
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

bool names_standard_output(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

AtomicOutput::AtomicOutput(std::string target, InterruptionGuard* interruption)
    : target_(std::move(target)), name_(target_), interruption_(interruption) {
    if (names_standard_output(target_)) {
        name_ = "standard output";
        file_ = stdout;
        return;
    }
    struct stat info {};
    const bool exists = stat(target_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        fail(target_, "is a directory");
    }
    if (exists && !S_ISREG(info.st_mode)) {
        open_direct();
        return;
    }
    open_temporary();
    if (exists) {
        // The replacement keeps the file's owner (where allowed) and mode.
        if (fchown(fileno(file_), info.st_uid, info.st_gid) != 0) {
        }
        fchmod(fileno(file_), info.st_mode & 07777);
    }
}

void AtomicOutput::open_direct() {
    // A pipe's reader, a terminal or a device takes the bytes as they come.
    const int fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail(target_, "cannot open for writing: " + error_text());
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        fail(target_, "cannot open for writing: " + error_text());
    }
}

void AtomicOutput::open_temporary() {
    std::string pattern = directory_of(target_) + "/." + base_name(target_) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(target_, "cannot create output: " + error_text());
    }
    temporary_ = buffer.data();
    if (interruption_) {
        interruption_->add_temporary(temporary_, target_);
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

AtomicOutput::~AtomicOutput() {
    if (file_ == stdout || committed_) {
        return;
    }
    if (file_) {
        std::fclose(file_);
    }
    if (temporary_.empty()) {
        return;
    }
    auto remove = [&] { return unlink(temporary_.c_str()); };
    if (interruption_) {
        interruption_->settle_temporary(temporary_, remove);
    } else {
        remove();
    }
}

void AtomicOutput::commit() {
    committed_ = true;
    if (file_ == stdout) {
        if (std::fflush(stdout) != 0) {
            fail(name_, "write failed: " + error_text());
        }
        return;
    }
    const bool written = std::fflush(file_) == 0 && (is_direct() || fsync(fileno(file_)) == 0);
    const int saved = errno;
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    file_ = nullptr;
    if (is_direct()) {
        if (!written || !closed) {
            fail(target_,
                 std::string("write failed: ") + std::strerror(written ? close_error : saved));
        }
        return;
    }
    int why = 0;
    auto settle = [&] {
        if (!written || !closed) {
            why = written ? close_error : saved;
            unlink(temporary_.c_str());
            return false;
        }
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            why = errno;
            unlink(temporary_.c_str());
            return false;
        }
        return true;
    };
    const bool placed =
        interruption_ ? interruption_->settle_temporary(temporary_, settle) : settle();
    if (placed) {
        return;
    }
    if (!written || !closed) {
        fail(target_, std::string("write failed: ") + std::strerror(why));
    }
    fail(target_, std::string("cannot move output into place: ") + std::strerror(why));
}

void refuse_output_over_input(const std::string& input, const std::string& output) {
    if (names_standard_input(input) || names_standard_output(output)) {
        return;
    }
    struct stat in {
    }, out{};
    if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) {
        return;
    }
    // A pipe or device may be both read and written; only a file would be lost.
    if (!S_ISREG(in.st_mode)) {
        return;
    }
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        fail(output, "output would overwrite the input file");
    }
}

}  // namespace filter_host
