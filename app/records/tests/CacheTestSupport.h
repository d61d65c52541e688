#pragma once
// Shared fixture pieces for the archive cache and client state tests: a temporary HOME, a
// fixed time zone and a settable wall clock.

#include "foundation/Clock.h"
#include "foundation/FileIO.h"
#include "testsupport/FixedTimeZone.h"
#include "testsupport/TempHome.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

using platform::test::TempHome;

namespace cachetest {

using TimePoint = std::chrono::system_clock::time_point;

// TZ for one test, UTC+8 with no daylight saving unless it names another, put back afterwards.
class FixedTimeZone : public platform::test::FixedTimeZone {
public:
    explicit FixedTimeZone(const char* tz = "CST-8") : platform::test::FixedTimeZone(tz) {}
};

// A local wall time in the UTC+8 zone above.
inline TimePoint localTime(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / day{d}} + hours{hh - 8} + minutes{mm} + seconds{ss};
}

inline bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return platform::FileIO::writeAtomically(path, bytes, error);
}

inline std::string readFile(const std::filesystem::path& path) {
    auto bytes = platform::FileIO::readFile(path, 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace cachetest
