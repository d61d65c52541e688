#include "kline/SeriesAllocator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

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

// Set once this thread's kept blocks are gone: a series that outlives them (a static one,
// destroyed after the thread's own objects) goes straight back to the system.
thread_local bool keptBlocksGone = false;

// The blocks one thread keeps; they go back to the system when the thread ends.
struct KeptBlocks {
    std::array<std::vector<void*>, kClassCount> free;
    std::size_t bytes = 0;
    ~KeptBlocks() {
        keptBlocksGone = true;
        for (auto& list : free)
            for (void* block : list) ::operator delete(block);
    }
};

KeptBlocks& keptBlocks() {
    thread_local KeptBlocks kept;
    return kept;
}

}  // namespace

void* SeriesBlocks::take(std::size_t bytes) {
    if (bytes > kLargestKept || keptBlocksGone) return ::operator new(bytes);
    const int cls = sizeClass(bytes);
    KeptBlocks& kept = keptBlocks();
    auto& list = kept.free[static_cast<std::size_t>(cls)];
    if (!list.empty()) {
        void* block = list.back();
        list.pop_back();
        kept.bytes -= classBytes(cls);
        return block;
    }
    return ::operator new(classBytes(cls));
}

void SeriesBlocks::give(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes > kLargestKept || keptBlocksGone) {
        ::operator delete(block);
        return;
    }
    const int cls = sizeClass(bytes);
    KeptBlocks& kept = keptBlocks();
    auto& list = kept.free[static_cast<std::size_t>(cls)];
    if (kept.bytes + classBytes(cls) > kKeptLimit) {
        ::operator delete(block);
        return;
    }
    try {
        list.push_back(block);
    } catch (...) {
        ::operator delete(block);
        return;
    }
    kept.bytes += classBytes(cls);
}

std::size_t SeriesBlocks::keptBytes() noexcept { return keptBlocksGone ? 0 : keptBlocks().bytes; }

}  // namespace etrade
