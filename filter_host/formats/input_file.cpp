// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "filter_host/formats/numbered_names.h"
#include "filter_host/host_error.h"
#include "filter_host/standard_streams.h"

namespace filter_host {
namespace {

// A stream that gives back `prefix` and then reads the rest of `owner`'s
// descriptor as it comes: how bytes already taken from a pipe to recognise
// its format are put back. Reads return what the pipe holds instead of
// waiting to fill the buffer, so that a stream fed slowly still flows.
struct PrefixedStream {
    // The original stream, whose descriptor is read directly once the peeked bytes in prefix are
    // used up; used counts how many of them were given back.
    std::FILE* owner;
    std::string prefix;
    size_t used = 0;
};

ssize_t read_prefixed(void* cookie, char* buffer, size_t size) {
    auto* s = static_cast<PrefixedStream*>(cookie);
    // The prefix may take several calls when the caller's buffer is smaller than it.
    if (s->used < s->prefix.size()) {
        const size_t n = std::min(size, s->prefix.size() - s->used);
        std::memcpy(buffer, s->prefix.data() + s->used, n);
        s->used += n;
        return static_cast<ssize_t>(n);
    }
    for (;;) {
        // A raw read on the descriptor bypasses owner's stdio buffer, which stays empty because
        // peek_start read through the descriptor too. It gives 0 at the end and -1 with errno on
        // an error.
        const ssize_t got = ::read(fileno(s->owner), buffer, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

int close_prefixed(void* cookie) {
    auto* s = static_cast<PrefixedStream*>(cookie);
    // Like FileCloser, this leaves standard input open; the cookie is freed in any case and the
    // close always reports success.
    if (s->owner != stdin) {
        std::fclose(s->owner);
    }
    delete s;
    return 0;
}

}  // namespace

bool is_regular(std::FILE* file) {
    struct stat info {};
    // A failing fstat counts as not regular.
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

std::string peek_start(FileHandle& file, size_t count, const std::string& name) {
    std::string magic(count, '\0');
    if (is_regular(file.get())) {
        // A short file gives a shorter string; seeking to 0 assumes nothing had been read before.
        magic.resize(std::fread(magic.data(), 1, count, file.get()));
        if (std::ferror(file.get())) {
            fail_io(name, "read failed");
        }
        if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
            fail_io(name, "cannot seek");
        }
        return magic;
    }
    size_t have = 0;
    while (have < count) {
        // Reads until `count` bytes or the end, retrying on EINTR; going through the descriptor
        // leaves nothing in the stdio buffer for the wrapper to miss.
        const ssize_t got = ::read(fileno(file.get()), magic.data() + have, count - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail_io(name, "read failed");
        }
        if (got == 0) {
            break;
        }
        have += static_cast<size_t>(got);
    }
    magic.resize(have);
    // The cookie takes ownership of the original stream; if fopencookie fails, close_prefixed
    // closes it and frees the cookie.
    auto* stream = new PrefixedStream{file.release(), magic};
    std::FILE* wrapped =
        fopencookie(stream, "rb", {read_prefixed, nullptr, nullptr, close_prefixed});
    if (!wrapped) {
        close_prefixed(stream);
        fail(name, "out of memory");
    }
    // Closing the handle now calls close_prefixed, which closes the original stream too.
    file.reset(wrapped);
    return magic;
}

FileHandle open_input(const std::string& path) {
    if (names_standard_input(path)) {
        return FileHandle(stdin);
    }
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        fail_io(path, "cannot open");
    }
    struct stat info {};
    // Opening a folder for reading can succeed, so fstat tells it apart; the suggested pattern
    // adds a slash only when the path lacks one, so "shots" gives "shots/frame_%04d.png".
    if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        const auto pattern = numbered_pattern_in(path);
        fail(path,
             "is a folder; to read the pictures in it, name them as a numbered sequence: " +
                 pattern.value_or((path.ends_with('/') ? path : path + "/") + "frame_%04d.png") +
                 (pattern ? "" : " (for pictures frame_0001.png, frame_0002.png, ...)"));
    }
    return file;
}

}  // namespace filter_host
