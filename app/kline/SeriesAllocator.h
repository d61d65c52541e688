#pragma once
// Storage of the indicators' working series and records, kept for the next computation
// instead of going back to the system allocator. One computation makes and drops dozens of
// series of the bar count; handed back, they let the heap shrink and grow again, page faults
// included, on every call. Blocks come from regions the kernel is asked to back with huge
// pages, so that even the first computation of a process touches fresh memory in a few
// faults instead of one per 4 KiB page. Freed blocks wait in lists by size class; the
// regions stay for the life of the process, up to a cap, and are shared by all threads.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace etrade {

class SeriesBlocks {
public:
    // Blocks of at most this many bytes are kept; larger ones come and go as usual.
    static constexpr std::size_t kLargestKept = std::size_t{1} << 24;
    // Bytes of regions mapped at most; blocks past it come and go as usual.
    static constexpr std::size_t kKeptLimit = std::size_t{64} << 20;
    // The size of a region, the huge page size of x86-64.
    static constexpr std::size_t kRegionBytes = std::size_t{2} << 20;

    // Maps and backs regions until at least bytes of them exist (within the cap), so that
    // the computations they serve take no page faults. For a module's set-up, ahead of use.
    static void ready(std::size_t bytes);
    static void* take(std::size_t bytes);
    static void give(void* block, std::size_t bytes) noexcept;
    // Bytes waiting in the lists for reuse.
    static std::size_t keptBytes() noexcept;
    // Bytes of regions mapped so far.
    static std::size_t regionBytes() noexcept;
};

// The pool behind SeriesBlocks, one of which serves the whole process. Another is for a part
// that must start from none mapped and leave the process's untouched (a test of the pool);
// its regions are unmapped when it goes, so every block it gave must be back by then.
class SeriesBlockPool {
public:
    SeriesBlockPool();
    ~SeriesBlockPool();
    SeriesBlockPool(const SeriesBlockPool&) = delete;
    SeriesBlockPool& operator=(const SeriesBlockPool&) = delete;

    void ready(std::size_t bytes);
    void* take(std::size_t bytes);
    void give(void* block, std::size_t bytes) noexcept;
    std::size_t keptBytes() noexcept;
    std::size_t regionBytes() noexcept;

private:
    class Lists;
    std::unique_ptr<Lists> lists_;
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

    // A new element without a value given is left as it comes (default-initialised), not
    // zeroed: every series is filled before it is read, and zeroing first would be one more
    // pass over each. Whoever needs a starting value gives it.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const SeriesAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace etrade
