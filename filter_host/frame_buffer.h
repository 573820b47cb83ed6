// Buffers of whole frames. Their memory comes zeroed from calloc, which for
// blocks of a frame's size means pages that the system maps in only when they
// are first written, and a new element is left as that memory holds it
// instead of being cleared once more: a buffer that its filler writes in full
// costs one pass over fresh memory, not two, and one that is never written
// (the second buffer of a plug-in that filters in place) costs none.
//
// Elements added by growing a buffer that shrank keep what they held before;
// the host's frame buffers keep their size from frame to frame.
#pragma once

#include <cstddef>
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
};

template <typename T>
using FrameBuffer = std::vector<T, ZeroedAllocator<T>>;

}  // namespace filter_host
