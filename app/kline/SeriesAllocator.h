#pragma once
// Storage of the indicators' working series, kept for the next computation instead of going
// back to the system allocator. One computation makes and drops dozens of series of the bar
// count; handed back, they let the heap shrink and grow again, page faults included, on
// every call, which makes the first K-line of a fresh process many times slower than the
// next. Freed blocks wait per thread in lists by size class, up to a cap.

#include <cstddef>
#include <new>

namespace etrade {

class SeriesBlocks {
public:
    // Blocks of at most this many bytes are kept; larger ones come and go as usual.
    static constexpr std::size_t kLargestKept = std::size_t{1} << 24;
    // Bytes kept per thread at most.
    static constexpr std::size_t kKeptLimit = std::size_t{64} << 20;

    static void* take(std::size_t bytes);
    static void give(void* block, std::size_t bytes) noexcept;
    // Bytes held for reuse on this thread.
    static std::size_t keptBytes() noexcept;
};

template <class T>
struct SeriesAllocator {
    using value_type = T;

    SeriesAllocator() noexcept = default;
    template <class U>
    SeriesAllocator(const SeriesAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(SeriesBlocks::take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { SeriesBlocks::give(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const SeriesAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace etrade
