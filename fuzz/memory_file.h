// SPDX-License-Identifier: GPL-2.0-or-later
// FILE streams over memory, so that the host's readers and writers, which
// take a FILE*, can be fed fuzz input and checked on what they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A read-only stream over the bytes; closed on destruction.
class MemoryInput {
public:
    MemoryInput(const uint8_t* data, size_t size)
        // fmemopen refuses an empty buffer, so an empty input reads /dev/null.
        : file_(size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb")
                         : std::fopen("/dev/null", "rb")) {
        if (file_ == nullptr) {
            std::perror("fuzz: cannot open input stream");
            std::abort();
        }
    }
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;
    ~MemoryInput() {
        std::fclose(file_);
    }

    std::FILE* get() const {
        return file_;
    }

private:
    std::FILE* file_;
};

// A growing in-memory stream; bytes() closes it and returns what was written.
class MemoryOutput {
public:
    MemoryOutput() : file_(open_memstream(&buffer_, &size_)) {
        if (file_ == nullptr) {
            std::perror("fuzz: cannot open output stream");
            std::abort();
        }
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;
    ~MemoryOutput() {
        close();
        std::free(buffer_);
    }

    std::FILE* get() const {
        return file_;
    }

    std::string bytes() {
        close();
        return std::string(buffer_ == nullptr ? "" : buffer_, size_);
    }

private:
    void close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

[[noreturn]] inline void reader_fault(const char* what) {
    std::fprintf(stderr, "reader fault: %s\n", what);
    std::abort();
}

}  // namespace fuzz
