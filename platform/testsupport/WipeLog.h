#pragma once
// Shows that secrets are wiped: while a WipeLog lives, every wipe that platform::secureWipe
// performs (in any thread) is recorded with its address and length. The test executable
// that links this file takes over the C library's explicit_bzero, which secureWipe calls,
// so a wipe the compiler dropped as a dead store would be missing from the log.

#include <cstddef>
#include <mutex>
#include <vector>

namespace platform::test {

class WipeLog {
public:
    struct Wipe {
        const unsigned char* at;
        std::size_t size;
    };

    // One log at a time.
    WipeLog();
    ~WipeLog();
    WipeLog(const WipeLog&) = delete;
    WipeLog& operator=(const WipeLog&) = delete;

    std::vector<Wipe> wipes() const;
    // Whether one recorded wipe covered every byte of [p, p + n).
    bool covers(const void* p, std::size_t n) const;
    // How many recorded wipes were exactly n bytes long.
    std::size_t countOfSize(std::size_t n) const;
    void clear();

    // Called by the wipe itself.
    static void record(const void* p, std::size_t n);

private:
    mutable std::mutex mutex_;
    std::vector<Wipe> wipes_;
};

}  // namespace platform::test
