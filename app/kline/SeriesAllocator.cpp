#include "kline/SeriesAllocator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define KLINE_BLOCKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KLINE_BLOCKS_CHECKED 1
#endif
#endif
#ifdef KLINE_BLOCKS_CHECKED
#include <sanitizer/asan_interface.h>
#endif

namespace etrade {

namespace {

constexpr std::size_t kSmallestClass = 256;
constexpr int kClassCount = std::countr_zero(SeriesBlocks::kLargestKept) - std::countr_zero(kSmallestClass) + 1;

// A block's size class: the power of two it is rounded up to.
int sizeClass(std::size_t bytes) {
    const std::size_t rounded = std::bit_ceil(std::max(bytes, kSmallestClass));
    return std::countr_zero(rounded) - std::countr_zero(kSmallestClass);
}

std::size_t classBytes(int cls) { return kSmallestClass << cls; }

// Region memory is not the sanitizer's heap: a block waiting in a list, and the bytes of a
// block past what its owner asked for, are marked unusable so that the sanitizer still
// catches a read past a series' end.
void markUnusable([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef KLINE_BLOCKS_CHECKED
    __asan_poison_memory_region(p, bytes);
#endif
}

void markUsable([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef KLINE_BLOCKS_CHECKED
    __asan_unpoison_memory_region(p, bytes);
#endif
}

// bytes (a multiple of the region size) at an address aligned to the region size, which the
// kernel may back with huge pages; null when the system has no memory to give.
char* mapRegion(std::size_t bytes) {
    const std::size_t slack = SeriesBlocks::kRegionBytes;
    void* raw = ::mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + slack - 1) & ~(std::uintptr_t{slack} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const std::size_t tail = start + slack - aligned; tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    auto* region = reinterpret_cast<char*>(aligned);
    // Only a hint: without huge pages the region is ordinary memory.
    ::madvise(region, bytes, MADV_HUGEPAGE);
    return region;
}

// Has the kernel back a fresh region now rather than on the first touch of each page.
void back(char* region, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (::madvise(region, bytes, MADV_POPULATE_WRITE) == 0) return;
#endif
    // Older kernels: one write per small page; a huge page is backed whole by the first.
    constexpr std::size_t kPage = 4096;
    for (std::size_t at = 0; at < bytes; at += kPage) static_cast<volatile char*>(region)[at] = 0;
}

}  // namespace

class SeriesBlockPool::Lists {
public:
    Lists() = default;
    Lists(const Lists&) = delete;
    Lists& operator=(const Lists&) = delete;
    ~Lists() {
        // The sanitizer's marks outlive the mapping: a later mapping at the same address
        // would start unusable.
        for (const Region& region : regions_) {
            markUsable(region.begin, region.bytes);
            ::munmap(region.begin, region.bytes);
        }
    }

    void* take(std::size_t bytes) {
        const int cls = sizeClass(bytes);
        void* block = nullptr;
        {
            const std::lock_guard lock(mutex_);
            auto& list = free_[static_cast<std::size_t>(cls)];
            if (!list.empty()) {
                block = list.back();
                list.pop_back();
                kept_ -= classBytes(cls);
            } else {
                block = carve(classBytes(cls));
                if (!block) block = split(cls);
            }
        }
        if (!block) return ::operator new(bytes);
        markUsable(block, bytes);
        return block;
    }

    void give(void* block, std::size_t bytes) noexcept {
        const int cls = sizeClass(bytes);
        const std::lock_guard lock(mutex_);
        if (!inRegion(block)) {
            ::operator delete(block);
            return;
        }
        markUnusable(block, classBytes(cls));
        keep(block, cls);
    }

    void ready(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        while (mapped_ < bytes && addRegion(SeriesBlocks::kRegionBytes, true)) {}
    }

    std::size_t kept() {
        const std::lock_guard lock(mutex_);
        return kept_;
    }

    std::size_t mapped() {
        const std::lock_guard lock(mutex_);
        return mapped_;
    }

private:
    struct Region {
        char* begin;
        std::size_t bytes;
    };

    std::mutex mutex_;
    std::array<std::vector<void*>, kClassCount> free_;
    std::vector<Region> regions_;
    char* next_ = nullptr;  // the unused rest of the newest region
    char* end_ = nullptr;
    std::size_t kept_ = 0;
    std::size_t mapped_ = 0;

    // A fresh block of a class's size from the newest region or a new one; null past the cap.
    void* carve(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - next_) < bytes &&
            !addRegion(std::max(bytes, SeriesBlocks::kRegionBytes), false))
            return nullptr;
        void* block = next_;
        next_ += bytes;
        return block;
    }

    // A new newest region, backed at once when asked; false past the cap or without memory.
    bool addRegion(std::size_t size, bool backed) {
        if (mapped_ + size > SeriesBlocks::kKeptLimit) return false;
        if (!reserveRegionList()) return false;
        char* region = mapRegion(size);
        if (!region) return false;
        if (backed) back(region, size);
        markUnusable(region, size);
        keepRest();
        regions_.push_back({region, size});
        mapped_ += size;
        next_ = region;
        end_ = region + size;
        return true;
    }

    // Past the cap: the first half of the smallest larger block kept, halved down to the
    // class, the other halves kept. Region memory is not lost to a size no longer asked for.
    void* split(int cls) {
        int larger = cls + 1;
        while (larger < kClassCount && free_[static_cast<std::size_t>(larger)].empty()) ++larger;
        if (larger == kClassCount) return nullptr;
        auto& list = free_[static_cast<std::size_t>(larger)];
        auto* block = static_cast<char*>(list.back());
        list.pop_back();
        kept_ -= classBytes(larger);
        for (int half = larger - 1; half >= cls; --half) keep(block + classBytes(half), half);
        return block;
    }

    bool reserveRegionList() {
        try {
            regions_.reserve(regions_.size() + 1);
        } catch (...) {
            return false;
        }
        return true;
    }

    // The unused end of the newest region, cut into blocks of the classes for the lists.
    void keepRest() {
        for (int cls = kClassCount - 1; cls >= 0; --cls) {
            while (static_cast<std::size_t>(end_ - next_) >= classBytes(cls)) {
                keep(next_, cls);
                next_ += classBytes(cls);
            }
        }
    }

    // Without memory for the list the block stays unused in its region: lost, never freed twice.
    void keep(void* block, int cls) noexcept {
        try {
            free_[static_cast<std::size_t>(cls)].push_back(block);
        } catch (...) {
            return;
        }
        kept_ += classBytes(cls);
    }

    bool inRegion(const void* block) const {
        const auto* p = static_cast<const char*>(block);
        return std::any_of(regions_.begin(), regions_.end(), [p](const Region& r) {
            return std::less_equal<>()(r.begin, p) && std::less<>()(p, r.begin + r.bytes);
        });
    }
};

SeriesBlockPool::SeriesBlockPool() : lists_(std::make_unique<Lists>()) {}

SeriesBlockPool::~SeriesBlockPool() = default;

void SeriesBlockPool::ready(std::size_t bytes) { lists_->ready(std::min(bytes, SeriesBlocks::kKeptLimit)); }

void* SeriesBlockPool::take(std::size_t bytes) {
    if (bytes > SeriesBlocks::kLargestKept) return ::operator new(bytes);
    return lists_->take(bytes);
}

void SeriesBlockPool::give(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes > SeriesBlocks::kLargestKept) {
        ::operator delete(block);
        return;
    }
    lists_->give(block, bytes);
}

std::size_t SeriesBlockPool::keptBytes() noexcept { return lists_->kept(); }

std::size_t SeriesBlockPool::regionBytes() noexcept { return lists_->mapped(); }

namespace {

// Never destroyed: a series that is itself static may give its block back at exit, after
// every function-local static.
SeriesBlockPool& processPool() {
    static SeriesBlockPool* const pool = new SeriesBlockPool;
    return *pool;
}

}  // namespace

void SeriesBlocks::ready(std::size_t bytes) { processPool().ready(bytes); }

void* SeriesBlocks::take(std::size_t bytes) { return processPool().take(bytes); }

void SeriesBlocks::give(void* block, std::size_t bytes) noexcept { processPool().give(block, bytes); }

std::size_t SeriesBlocks::keptBytes() noexcept { return processPool().keptBytes(); }

std::size_t SeriesBlocks::regionBytes() noexcept { return processPool().regionBytes(); }

}  // namespace etrade

#undef KLINE_BLOCKS_CHECKED
