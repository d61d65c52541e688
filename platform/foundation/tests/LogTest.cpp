/*
 * Captures lines through a sink to check level filtering, literal percent signs and escaped
 * control characters.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

TEST(Log, LevelsFilterAndDataIsNeverAFormat) {
    std::vector<std::string> lines;
    Log::setStderr(false);
    Log::setSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    Log::setLevel(LogLevel::Notice);
    Log::debug("hidden");
    Log::info("hidden too");
    Log::warning("peer said ", std::string("%s%n%x"), " code ", 42);
    Log::error("two\nlines\x01");
    // The sink refers to the local vector, so it must be cleared before the test returns.
    Log::setSink({});
    Log::setStderr(true);
    Log::setLevel(LogLevel::Info);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "peer said %s%n%x code 42");
    EXPECT_EQ(lines[1], "two\\nlines\\x01");
}
