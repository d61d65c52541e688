/*
 * Checks how time points become local dates, reference-date seconds and back again. Tests that
 * depend on local time first fix the time zone, so the expected text does not vary with the
 * machine.
 */
#include "foundation/LocalDate.h"

#include "testsupport/FixedTimeZone.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;
using namespace std::chrono;

namespace {

system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

}  // namespace

TEST(LocalDate, FormatsInLocalTime) {
    struct Case {
        const char* tz;
        system_clock::time_point t;
        const char* date;
        const char* dateTime;
        int number;
    };
    // In POSIX notation CST-8 is eight hours ahead of UTC, so 16:00 on 31 December is already
    // midnight on 1 January, and one second earlier is still the old year. The last zone is on
    // summer time in July, four hours behind, which moves 03:04:05 back to 23:04:05 the day
    // before.
    const Case cases[] = {
        {"UTC0", utc(2024, 1, 2, 9, 30, 5), "20240102", "20240102:093005", 20240102},
        {"CST-8", utc(2024, 12, 31, 16, 0, 0), "20250101", "20250101:000000", 20250101},
        {"CST-8", utc(2024, 12, 31, 15, 59, 59), "20241231", "20241231:235959", 20241231},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2024, 7, 1, 3, 4, 5), "20240630", "20240630:230405", 20240630},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        test::FixedTimeZone tz(c.tz);
        EXPECT_EQ(LocalDate::formatDate(c.t), c.date);
        EXPECT_EQ(LocalDate::formatDateTime(c.t), c.dateTime);
        EXPECT_EQ(LocalDate::dateNumber(c.t), c.number);
    }
}

TEST(LocalDate, FixedSystemClockDrivesNow) {
    test::FixedTimeZone tz("CST-8");
    FixedSystemClock clock(utc(2023, 5, 6, 1, 2, 3));
    EXPECT_EQ(LocalDate::formatDateTime(clock), "20230506:090203");
    clock.set(utc(2023, 5, 6, 23, 0, 0));
    EXPECT_EQ(LocalDate::formatDate(clock), "20230507");
}

TEST(LocalDate, ReferenceDateConversion) {
    EXPECT_EQ(LocalDate::toReference(utc(2001, 1, 1, 0, 0, 0)), 0.0);
    EXPECT_EQ(LocalDate::toReference(utc(2001, 1, 2, 0, 0, 0)), 86400.0);
    // 11323 days of 86400 seconds lie between 1970 and 2001.
    EXPECT_EQ(LocalDate::toReference(utc(1970, 1, 1, 0, 0, 0)), -978307200.0);
    // A quarter second is exact in a double, so the trip back can be compared for equality.
    auto t = utc(2024, 2, 29, 12, 0, 0) + milliseconds(250);
    auto back = LocalDate::fromReference(LocalDate::toReference(t));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    EXPECT_FALSE(LocalDate::fromReference(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(LocalDate::fromReference(1e300));
}

TEST(LocalDate, ParseDate) {
    test::FixedTimeZone tz("CST-8");
    auto t = LocalDate::parseDate("20240229");
    ASSERT_TRUE(t);
    EXPECT_EQ(LocalDate::formatDateTime(*t), "20240229:000000");
    // 2023 has no 29 February, and "2024-2-1" has the right length but not only digits.
    for (const char* bad : {"20230229", "2024022", "2024-2-1", "20241301", "abcdefgh", ""})
        EXPECT_FALSE(LocalDate::parseDate(bad)) << bad;
}

TEST(LocalDate, ParseDateRefusesDaysTheClockCannotHold) {
    test::FixedTimeZone tz("CST-8");
    // The clock's nanoseconds end in April 2262 and begin in September 1677; a date past
    // either end would come back as a wrapped time.
    for (const char* text : {"22611231", "16780101", "19700101"}) {
        auto t = LocalDate::parseDate(text);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(LocalDate::formatDate(*t), text);
    }
    // The first two days would still fit the clock, yet all of 2262 is refused, as is the end of
    // 1677.
    for (const char* text : {"22620101", "22620411", "29991231", "99991231", "16771231", "00010101", "00000101"})
        EXPECT_FALSE(LocalDate::parseDate(text)) << text;
}
