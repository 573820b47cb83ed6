// SPDX-License-Identifier: GPL-2.0-or-later
#include "host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace robustness {
namespace {

// Starts filter-host with the three descriptors as its standard streams.
pid_t spawn_host(const std::vector<std::string>& args, int in, int out, int err,
                 bool ignore_sigpipe) {
    // argv holds pointers into words, so words must outlive the execv below; the host's own path
    // comes first, then args in order, then the null terminator execv needs.
    std::vector<std::string> words{FILTER_HOST_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    // In the child only the SIGPIPE setting, the redirections and execv run; a child exit status
    // of 127 means dup2 or execv failed, and wait_for then reports exit_code 127.
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // An ignored signal stays ignored across execv, so SIG_IGN here is how the host starts
        // with SIGPIPE ignored; SIG_DFL undoes any ignore inherited from the test process.
        signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        // The parent's descriptors carry O_CLOEXEC, but the copies dup2 makes on 0, 1 and 2 do
        // not, so only the standard streams reach the host.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Polls with WNOHANG every 20 ms instead of blocking, so the deadline can be checked between
// polls; wait4 also fills usage, the source of peak_rss_kb.
HostEnd wait_for(pid_t pid, std::chrono::seconds deadline) {
    HostEnd end;
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            break;
        }
        if (done < 0) {
            throw std::runtime_error("wait4 failed");
        }
        // A hung child is killed and then reaped with a blocking wait4, so no zombie remains; its
        // status then shows SIGKILL, so end.signal is 9 alongside timed_out.
        if (std::chrono::steady_clock::now() > give_up) {
            end.timed_out = true;
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) {
        end.exit_code = WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    end.peak_rss_kb = usage.ru_maxrss;
    return end;
}

// Takes open's or pipe2's result directly and throws on a negative one, so a failed open surfaces
// as an exception.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {
        if (fd_ < 0) {
            throw std::runtime_error("open failed");
        }
    }
    ~Descriptor() {
        close();
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const {
        return fd_;
    }
    // Setting -1 after closing makes a later close or the destructor do nothing, so an early close
    // never closes twice.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace

// Standard error goes to stdout_path plus ".err", which is read into end.err and removed once the
// host ends.
HostEnd run_host(const std::vector<std::string>& args, const std::string& stdin_path,
                 const std::string& stdout_path, std::chrono::seconds deadline) {
    const std::string err_path = stdout_path + ".err";
    HostEnd end;
    {
        Descriptor in(open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC));
        Descriptor out(open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        Descriptor err(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        // The inner scope closes the parent's copies once the child is reaped, before the error
        // file is read.
        end = wait_for(spawn_host(args, in.get(), out.get(), err.get(), false), deadline);
    }
    end.err = filter_host_test::read_file(err_path);
    unlink(err_path.c_str());
    return end;
}

HostEnd run_host_into_closed_pipe(const std::vector<std::string>& args,
                                  const std::string& stdin_path, size_t keep, bool ignore_sigpipe,
                                  std::chrono::seconds deadline) {
    ScratchDir scratch;
    const std::string err_path = scratch.path("err");
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    Descriptor read_end(ends[0]);
    Descriptor write_end(ends[1]);
    Descriptor in(open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC));
    Descriptor err(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const pid_t pid = spawn_host(args, in.get(), write_end.get(), err.get(), ignore_sigpipe);
    // The parent's write end must go now: while it stays open, read below cannot see end of file
    // after the host exits and would block.
    write_end.close();

    // Like head -c: take what is wanted, then close. A read of 0 means the
    // host ended (or closed its output) before writing that much.
    std::string taken;
    char buffer[4096];
    // Reads at most what is still wanted; for keep 10000 the reads ask for 4096, 4096 and 1808
    // bytes.
    while (taken.size() < keep) {
        const ssize_t n =
            read(read_end.get(), buffer, std::min(sizeof buffer, keep - taken.size()));
        if (n <= 0) {
            break;
        }
        taken.append(buffer, static_cast<size_t>(n));
    }
    // Closing the read end while the host still writes makes its next write raise SIGPIPE, or fail
    // with EPIPE when ignored.
    read_end.close();

    // The host is reaped only after the pipe is closed, so a host blocked writing into a full pipe
    // can still end.
    HostEnd end = wait_for(pid, deadline);
    end.err = filter_host_test::read_file(err_path);
    return end;
}

}  // namespace robustness
