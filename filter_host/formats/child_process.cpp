// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// The path must name a regular file that this process may execute.
bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Only calls that are safe between fork() and exec() in a process with threads.
[[noreturn]] void start_child(const char* file, char* const* argv,
                              const ChildProcess::Descriptors& d, int error_fd, pid_t parent) {
    // Dies with the host; if the host is gone already, so is the reason to run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the host ended before prctl took effect, no death signal would ever come, so the child
    // gives up with 127 instead.
    if (getppid() != parent) {
        _exit(127);
    }
    // Its own process group keeps a terminal's Ctrl-C away from the child.
    setpgid(0, 0);
    // Opened with O_CLOEXEC; the copies dup2 makes on 0 and 1 do not have that flag, so only the
    // spare descriptor closes at exec.
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (dup2(d.input >= 0 ? d.input : null_fd, 0) < 0 ||
        dup2(d.output >= 0 ? d.output : null_fd, 1) < 0 || dup2(error_fd, 2) < 0) {
        _exit(127);
    }
    if (d.extra >= 0) {
        // dup2(3, 3) would leave the close-on-exec flag set, so when the extra descriptor is
        // already 3 the flag is cleared instead.
        if (d.extra == 3) {
            fcntl(3, F_SETFD, 0);
        } else if (dup2(d.extra, 3) < 0) {
            _exit(127);
        }
    }
    // The host holds its signals back for its watcher thread and may ignore
    // SIGPIPE; the child starts with neither.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Exit status 127 after a failed exec is what ending() reports as "could not be run".
    execv(file, argv);
    _exit(127);
}

}  // namespace

std::optional<std::string> find_program(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return is_executable_file(program) ? std::optional(program) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    // When PATH is unset a fixed list of folders is searched.
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Using <= visits the empty entry after a trailing colon.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty PATH entry, as in "a::b", stands for the current folder.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        if (is_executable_file(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           Descriptors descriptors) {
    // Standard error goes to an anonymous memory file; it closes at exec in any other child, while
    // the child's dup2 onto descriptor 2 keeps it open there.
    error_fd_ = memfd_create("child-errors", MFD_CLOEXEC);
    if (error_fd_ < 0) {
        fail(program, std::string("cannot start: ") + std::strerror(errno));
    }
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of `words`, so `words` must stay alive until the fork.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    // Taken before the fork so the child can tell whether its parent has since changed.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        start_child(program.c_str(), argv.data(), descriptors, error_fd_, parent);
    }
    if (pid_ < 0) {
        const int error = errno;
        close(error_fd_);
        fail(program, std::string("cannot start: ") + std::strerror(error));
    }
    // Also set here, so that the group exists before anything signals it.
    setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() {
    if (!waited_ && pid_ > 0) {
        // A child not yet waited for is killed and then reaped, so no zombie is left.
        kill(pid_, SIGKILL);
        wait();
    }
    if (error_fd_ >= 0) {
        close(error_fd_);
    }
}

bool ChildProcess::wait() {
    if (!waited_) {
        // Retries while interrupted by a signal; the status is stored so later calls return the
        // same answer.
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
    }
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

bool ChildProcess::ended_within(int milliseconds) {
    // Polls every 10 ms; for 50 ms it polls at 0, 10, … 50 and then returns false. An error other
    // than EINTR counts as ended.
    for (int waited = 0; !waited_; waited += 10) {
        const pid_t got = waitpid(pid_, &status_, WNOHANG);
        if (got == pid_ || (got < 0 && errno != EINTR)) {
            waited_ = true;
        } else if (waited >= milliseconds) {
            return false;
        } else {
            usleep(10000);
        }
    }
    return true;
}

std::string ChildProcess::errors() const {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // pread reads from offset zero without moving the file position, so each call returns the
        // whole log.
        const ssize_t got = pread(error_fd_, buffer, sizeof buffer, at);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    // The last lines say what went wrong; a long log is cut from the front.
    constexpr size_t kept = 2000;
    // Keeps the last 2000 bytes behind "...".
    if (text.size() > kept) {
        text = "..." + text.substr(text.size() - kept);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string ChildProcess::ending() const {
    // A signal is reported first; status 127 is taken as a failed start.
    if (WIFSIGNALED(status_)) {
        return "killed by signal " + std::to_string(WTERMSIG(status_));
    }
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 127) {
        return "could not be run";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status_));
}

}  // namespace filter_host
