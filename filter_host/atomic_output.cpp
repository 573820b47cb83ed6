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

namespace filter_host {
namespace {

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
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

}  // namespace

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)) {
    if (target_ == "-") {
        file_ = stdout;
        return;
    }
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) fail(target_, "is a directory");
    std::string pattern = directory_of(target_) + "/." + base_name(target_) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) fail(target_, std::string("cannot create output: ") + std::strerror(errno));
    temporary_ = buffer.data();
    fchmod(fd, file_mode_under_umask());
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        unlink(temporary_.c_str());
        fail(target_, std::string("cannot create output: ") + std::strerror(errno));
    }
}

AtomicOutput::~AtomicOutput() {
    if (file_ == stdout || committed_) return;
    if (file_) std::fclose(file_);
    unlink(temporary_.c_str());
}

void AtomicOutput::commit() {
    if (file_ == stdout) {
        if (std::fflush(stdout) != 0) fail("standard output", std::string("write failed: ") + std::strerror(errno));
        committed_ = true;
        return;
    }
    const bool written = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    const int saved = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        unlink(temporary_.c_str());
        committed_ = true;
        fail(target_, std::string("write failed: ") + std::strerror(written ? errno : saved));
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int why = errno;
        unlink(temporary_.c_str());
        committed_ = true;
        fail(target_, std::string("cannot move output into place: ") + std::strerror(why));
    }
    committed_ = true;
}

void refuse_output_over_input(const std::string& input, const std::string& output) {
    if (input == "-" || output == "-") return;
    struct stat in {}, out {};
    if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) fail(output, "output would overwrite the input file");
}

}  // namespace filter_host
