#include "foundation/ProcessStats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::ProcessStats;

namespace {

TEST(ProcessStats, ResidentSizeFromTheStatusText) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"Name:\tx\nVmPeak:\t  9 kB\nVmRSS:\t   1536 kB\nRssAnon:\t 1 kB\n", 1536u * 1024},
        {"VmRSS:\t0 kB", 0u},
        {"Name:\tVmRSS:\nVmHWM:\t5 kB\n", std::nullopt},  // the key only counts at a line's start
        {"VmRSS:\t12 MB\n", std::nullopt},
        {"VmRSS:\t kB\n", std::nullopt},
        {"VmRSS:\t99999999999999999999 kB\n", std::nullopt},
        {"VmRSS:\t18446744073709551615 kB\n", std::nullopt},  // overflows once in bytes
        {"VmRSS:", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessStats::parseResidentBytes(c.text), c.bytes) << c.text;
}

TEST(ProcessStats, StartTicksAfterTheLastParenthesisOfTheCommandName) {
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 123456 99 100\n";
    const struct {
        std::string text;
        std::optional<std::uint64_t> ticks;
    } cases[] = {
        {"42 (etrade)" + tail, 123456u},
        {"42 (a) b (c))" + tail, 123456u},
        {"42 (etrade) S 1 2 3", std::nullopt},
        {"42 etrade" + tail, std::nullopt},
        {"42 (etrade) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5 1", std::nullopt},
        {"42 (etrade) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 77", 77u},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessStats::parseStartTicks(c.text), c.ticks) << c.text;
}

TEST(ProcessStats, ThisProcessHasAnAgeAndResidentMemory) {
    const auto age = ProcessStats::ageMilliseconds();
    ASSERT_TRUE(age);
    EXPECT_GE(*age, 0.0);
    const auto resident = ProcessStats::residentBytes();
    ASSERT_TRUE(resident);
    EXPECT_GT(*resident, 0u);
}

}  // namespace
