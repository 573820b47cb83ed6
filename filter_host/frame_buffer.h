// SPDX-License-Identifier: GPL-2.0-or-later
// Buffers of whole frames. Their memory comes zeroed from calloc, which for
// blocks of a frame's size means pages that the system maps in only when they
// are first written, and a new element is left as that memory holds it
// instead of being cleared once more: a buffer that its filler writes in full
// costs one pass over fresh memory, not two, and one that is never written
// (the second buffer of a plug-in that filters in place) costs none.
//
// Elements added by growing a buffer that shrank keep what they held before;
// the host's frame buffers keep their size from frame to frame.
//
// Where the system offers it, a buffer of several megabytes asks for huge
// pages: a frame's first write then maps its memory in a few steps instead of
// thousands.
#pragma once

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace filter_host {

template <typename T>
class ZeroedAllocator {
public:
    using value_type = T;

    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        void* memory = std::calloc(count, sizeof(T));
        if (!memory) {
            throw std::bad_alloc();
        }
        ask_for_huge_pages(memory, count * sizeof(T));
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t) noexcept {
        std::free(memory);
    }
    // Default-initialised: the memory holds zeros already.
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept {
        return true;
    }

private:
    // The whole huge pages inside the block; only advice, so a refusal
    // changes nothing.
    static void ask_for_huge_pages([[maybe_unused]] void* memory, [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr uintptr_t huge_page = uintptr_t{1} << 21;
        if (bytes < 2 * huge_page) {
            return;
        }
        const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
        const uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
        const uintptr_t last = (start + bytes) & ~(huge_page - 1);
        if (last > first) {
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
#endif
    }
};

template <typename T>
using FrameBuffer = std::vector<T, ZeroedAllocator<T>>;

}  // namespace filter_host
