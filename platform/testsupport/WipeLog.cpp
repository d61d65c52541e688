#include "testsupport/WipeLog.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace platform::test {

namespace {

std::atomic<WipeLog*> g_log{nullptr};

}  // namespace

WipeLog::WipeLog() {
    WipeLog* none = nullptr;
    if (!g_log.compare_exchange_strong(none, this)) throw std::logic_error("one WipeLog at a time");
}

WipeLog::~WipeLog() { g_log.store(nullptr); }

std::vector<WipeLog::Wipe> WipeLog::wipes() const {
    std::lock_guard lock(mutex_);
    return wipes_;
}

bool WipeLog::covers(const void* p, std::size_t n) const {
    const auto* begin = static_cast<const unsigned char*>(p);
    std::lock_guard lock(mutex_);
    for (const Wipe& w : wipes_)
        if (w.at <= begin && begin + n <= w.at + w.size) return true;
    return false;
}

std::size_t WipeLog::countOfSize(std::size_t n) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const Wipe& w : wipes_) count += w.size == n ? 1 : 0;
    return count;
}

void WipeLog::clear() {
    std::lock_guard lock(mutex_);
    wipes_.clear();
}

void WipeLog::record(const void* p, std::size_t n) {
    WipeLog* log = g_log.load();
    if (log == nullptr) return;
    std::lock_guard lock(log->mutex_);
    log->wipes_.push_back({static_cast<const unsigned char*>(p), n});
}

}  // namespace platform::test

// Takes the C library's place in this test executable: clears the bytes one by one through
// a volatile pointer, as the library's own does, and tells the log.
extern "C" void explicit_bzero(void* p, std::size_t n) noexcept {
    auto* bytes = static_cast<volatile unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = 0;
    platform::test::WipeLog::record(p, n);
}
