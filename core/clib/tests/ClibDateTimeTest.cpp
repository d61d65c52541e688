/*
 * Checks calendar arithmetic on dates written as numbers such as 20210413, and conversions between
 * such numbers, time_t and texts. Local results depend on TZ, so ZoneScope sets the zone for the
 * length of a scope, and the ClibLocalTime tests repeat in three zones with known instants. The
 * GMT parsers are checked again under a foreign zone, which must make no difference to them.
 */
#include "clib/ClibDateTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

// Sets TZ for the test and restores the earlier value afterwards.
// NOLINTBEGIN(concurrency-mt-unsafe): a test sets its zone before it starts threads, and after they end
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    // The text is copied because the setenv below may invalidate the pointer from getenv.
    if (old) m_old = old;
    setenv("TZ", zone, 1);
    // Makes the C library read the new TZ; localtime_r need not do so by itself.
    tzset();
  }
  ~ZoneScope() {
    // An unset TZ must become unset again: glibc takes an empty one as UTC and an unset one as the
    // system's zone.
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};
// NOLINTEND(concurrency-mt-unsafe)

std::string TimeText(LPSTR (*fn)(time_t, LPSTR, int), time_t t) {
  char b[64];
  return fn(t, b, sizeof(b));
}

// The cases cover the leap year rule: the day before 1 March is the 29th in 2000 but the 28th in
// 1900. Going back 367 days from 20210101 crosses the 366 days of 2020 and one more, which gives
// 20191231.
TEST(ClibDate, CalendarArithmetic) {
  struct {
    DWORD date;
    int n;
    DWORD expected;
  } adds[] = {{20200228, 1, 20200229},    {20210228, 1, 20210301},  {20201231, 1, 20210101},
              {20210301, -1, 20210228},   {20210413, 0, 20210413},  {20200101, 366, 20210101},
              {20210101, -367, 20191231}, {20000301, -1, 20000229}, {19000301, -1, 19000228}};
  for (auto& c : adds) EXPECT_EQ(clibAddDays(c.date, c.n), c.expected) << c.date << " " << c.n;
  EXPECT_EQ(clibSubtractDays(20210301, 1), 20210228u);
  EXPECT_EQ(clibSubtractDays(20210228, -1), 20210301u);
  // The result is the first date minus the second, so it is negative when the first is earlier.
  EXPECT_EQ(clibDaysBetween(20210301, 20210228), 1);
  EXPECT_EQ(clibDaysBetween(20210228, 20210301), -1);
  EXPECT_EQ(clibDaysBetween(20210101, 20200101), 366);
  EXPECT_EQ(clibDaysInYear(2000), 366);
  EXPECT_EQ(clibDaysInYear(1900), 365);
  EXPECT_EQ(clibDaysInMonth(2024, 2), 29);
  EXPECT_EQ(clibDaysInMonth(2024, 13), 0);
}

// Sunday is 0 and Saturday 6. The calculation starts at the year 1600 and answers -1 before it.
// Month 13 is refused, whereas 30 February still gets a weekday.
TEST(ClibDate, DayOfWeek) {
  EXPECT_EQ(clibDayOfWeekCalc(16000101), 6);
  EXPECT_EQ(clibDayOfWeekCalc(20210413), 2);
  EXPECT_EQ(clibDayOfWeekCalc(15991231), -1);
  EXPECT_NE(clibDayOfWeekCalc(20210230), -1);
  EXPECT_EQ(clibDayOfWeekCalc(20211301), -1);
  ZoneScope zone("Asia/Shanghai");
  EXPECT_EQ(clibDayOfWeek(20210413), 2);
  EXPECT_EQ(clibDayOfWeek(20240303), 0);
}

// The start belongs to the range and the end does not, so equal bounds contain nothing. A start
// after the end means a range over midnight: 220000 to 60000 contains 230000 and 50000 but not
// 120000.
TEST(ClibDate, TimeRanges) {
  EXPECT_TRUE(clibInTimeRange(220000, 60000, 230000));
  EXPECT_TRUE(clibInTimeRange(220000, 60000, 50000));
  EXPECT_FALSE(clibInTimeRange(220000, 60000, 120000));
  EXPECT_FALSE(clibInTimeRange(90000, 150000, 150000));
  EXPECT_TRUE(clibInTimeRange(90000, 150000, 90000));
  EXPECT_FALSE(clibInTimeRange(90000, 90000, 90000));
}

TEST(ClibDate, NumberTextsAndParsers) {
  char b[64];
  EXPECT_STREQ(clibDateToText(20210413, b, sizeof(b)), "2021-04-13");
  // A time number has no leading zero: 92651 is 9 * 10000 + 26 * 100 + 51.
  EXPECT_STREQ(clibTimeNumberToText(92651, b, sizeof(b)), "09:26:51");
  EXPECT_EQ(clibParseDateNumber("2021-4-13"), 20210413u);
  // A missing day stays 00 in the number, while a fourth part makes the whole text invalid.
  EXPECT_EQ(clibParseDateNumber("2021-4"), 20210400u);
  EXPECT_EQ(clibParseDateNumber("2021-4-13-1"), 0u);
  EXPECT_EQ(clibParseTimeNumber("9:26:51"), 92651u);
  EXPECT_EQ(clibParseTimeNumber(nullptr), 0u);

  // Starting from 1 makes a stored 0 visible.
  DWORD d = 1, t = 1;
  clibParseBuildDate("Apr 13 2021", &d);
  EXPECT_EQ(d, 20210413u);
  // The compiler's __DATE__ pads a one-digit day with a blank, hence two blanks here.
  clibParseBuildDate("Apr  3 2021", &d);
  EXPECT_EQ(d, 20210403u);
  // An unknown month name counts as 13: 2021 * 10000 + 13 * 100 + 13.
  clibParseBuildDate("xyz 13 2021", &d);
  EXPECT_EQ(d, 20211313u);
  clibParseBuildDate("Apr", &d);
  EXPECT_EQ(d, 0u);
  // Without a year the day is lost as well and just the month remains: 4 * 100.
  clibParseBuildDate("Apr 13", &d);
  EXPECT_EQ(d, 400u);
  clibParseBuildTime("09:26:51", &t);
  EXPECT_EQ(t, 92651u);
  clibParseBuildTime("0926", &t);
  EXPECT_EQ(t, 0u);
  clibParseBuildTime("9:26", &t);
  EXPECT_EQ(t, 92600u);
  // Two digits each for year, month, day, hour and minute; the seconds are dropped. From 2022 on
  // the number exceeds a signed 32-bit integer, so it has to stay unsigned.
  EXPECT_EQ(clibBuildStamp("Apr 13 2021", "09:26:51"), 2104130926u);
  EXPECT_STREQ(clibBuildStampText("Apr 13 2022", "09:26:51", b, sizeof(b)), "2204130926");
}

TEST(ClibDate, GmtTexts) {
  const char* text = "Tue, 15 Jun 2021 08:12:31 GMT";
  time_t a = clibParseGmtText(text);
  time_t b = clibParseGmtTextTokens(text);
  EXPECT_EQ(a, 1623744751);
  EXPECT_EQ(a, b);
  char out[64];
  EXPECT_STREQ(clibTimeToGmtText(a, out, sizeof(out)), text);
  // The day of the month is written without a leading zero.
  EXPECT_STREQ(clibTimeToGmtText(1617500000, out, sizeof(out)), "Sun, 4 Apr 2021 01:33:20 GMT");
  EXPECT_EQ(clibParseGmtText("no comma here"), 0);
  EXPECT_EQ(clibParseGmtText("Tue,"), clibParseGmtText("Tue,"));  // short texts stay in bounds
  // This parser wants the seconds and known names for day and month, and answers 0 when one of
  // them is missing or wrong.
  EXPECT_EQ(clibParseGmtTextTokens("Tue, 15 Jun 2021 08:12"), 0);
  EXPECT_EQ(clibParseGmtTextTokens("Xyz, 15 Jun 2021 08:12:31 GMT"), 0);
  EXPECT_EQ(clibParseGmtTextTokens("Tue, 15 Jux 2021 08:12:31 GMT"), 0);
  // Local zones do not matter for either parser.
  ZoneScope zone("America/New_York");
  EXPECT_EQ(clibParseGmtTextTokens(text), 1623744751);
  EXPECT_EQ(clibParseGmtText(text), 1623744751);
}

// The two instants lie on either side of a clock change where the zone has one. In Berlin 10:30 is
// 09:30 UTC in January and 08:30 UTC in July, so a fixed offset would fail one of them.
struct ZoneCase {
  const char* zone;
  time_t winter;  // 2021-01-15 10:30:00 local
  time_t summer;  // 2021-07-15 10:30:00 local
};

class ClibLocalTime : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ClibLocalTime, ConversionsAndTexts) {
  ZoneScope zone(GetParam().zone);
  for (time_t t : {GetParam().winter, GetParam().summer}) {
    std::string date = t == GetParam().winter ? "2021-01-15" : "2021-07-15";
    EXPECT_EQ(TimeText(clibTimeToText, t), date + " 10:30:00");
    EXPECT_EQ(TimeText(clibTimeToDateText, t), date);
    EXPECT_EQ(TimeText(clibTimeToTimeText, t), "10:30:00");
    EXPECT_EQ(clibTextToTime((date + " 10:30:00").c_str()), t);
    DWORD dateNumber = t == GetParam().winter ? 20210115 : 20210715;
    EXPECT_EQ(clibTimeToDate(t), dateNumber);
    EXPECT_EQ(clibDateTimeToTime(dateNumber, 103000), t);
    // Takes the month out of the number: 20210715 / 100 = 202107, and the remainder by 100 is 7.
    EXPECT_EQ(clibMakeTime(2021, dateNumber / 100 % 100, 15, 10, 30, 0), t);
    char b[64];
    // 7 milliseconds must come out as .007, padded to three digits.
    EXPECT_STREQ(clibTimeMsToTimeText(static_cast<INT64>(t) * 1000 + 7, b, sizeof(b)), "10:30:00.007");
    EXPECT_STREQ(clibTimeMsToText(static_cast<INT64>(t) * 1000 + 250, b, sizeof(b)), (date + "/10:30:00.250").c_str());
  }
  // The old content shows that a time of 0 really empties the text.
  char b[8] = "x";
  EXPECT_STREQ(clibTimeMsToTimeText(0, b, sizeof(b)), "");
  EXPECT_EQ(clibTextToTime("2021-01-15  10:30:00"), 0);  // a second blank
  EXPECT_EQ(clibTextToTime("2021-01 10:30:00"), 0);
  EXPECT_EQ(clibTextToTime(nullptr), 0);

  struct tm tm {};
  clibGmTime(&tm, GetParam().winter);
  EXPECT_EQ(tm.tm_mday, 15);
  clibLocalTime(&tm, GetParam().summer);
  EXPECT_EQ(tm.tm_hour, 10);
}

// The day is open from 09:00:00 through 15:05:59 local time. The weekday alone does not decide:
// Monday 3 May 2021 is closed while the Tuesday after it is open.
TEST_P(ClibLocalTime, TradingHours) {
  ZoneScope zone(GetParam().zone);
  using clib::detail::IsTradingTimeAt;
  EXPECT_TRUE(IsTradingTimeAt(clibMakeTime(2021, 3, 16, 15, 5, 59)));  // a Tuesday
  EXPECT_FALSE(IsTradingTimeAt(clibMakeTime(2021, 3, 16, 15, 6, 0)));
  EXPECT_TRUE(IsTradingTimeAt(clibMakeTime(2021, 3, 16, 9, 0, 0)));
  EXPECT_FALSE(IsTradingTimeAt(clibMakeTime(2021, 3, 16, 8, 59, 59)));
  EXPECT_FALSE(IsTradingTimeAt(clibMakeTime(2021, 5, 3, 10, 0, 0)));
  EXPECT_TRUE(IsTradingTimeAt(clibMakeTime(2021, 5, 4, 10, 0, 0)));
  EXPECT_FALSE(IsTradingTimeAt(clibMakeTime(2021, 10, 7, 10, 0, 0)));
  EXPECT_FALSE(IsTradingTimeAt(clibMakeTime(2021, 3, 20, 10, 0, 0)));  // Saturday
  EXPECT_TRUE(IsTradingTimeAt(clibMakeTime(2021, 7, 15, 14, 0, 0)));  // summer time
}

INSTANTIATE_TEST_SUITE_P(Zones, ClibLocalTime,
                         ::testing::Values(ZoneCase{"Asia/Shanghai", 1610677800, 1626316200},
                                           ZoneCase{"Europe/Berlin", 1610703000, 1626337800},
                                           ZoneCase{"America/New_York", 1610724600, 1626359400}),
                         [](const auto& testInfo) {
                           std::string n = testInfo.param.zone;
                           // gtest accepts letters, digits and underscores in test names, so the
                           // slash of a zone name must go: Asia_Shanghai.
                           for (char& c : n)
                             if (c == '/') c = '_';
                           return n;
                         });

// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread sets the locale and puts it back
TEST(ClibDate, TextsUnderACommaLocale) {
  // Systems spell and install locales differently, so the first one that can be set is used.
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "tr_TR.UTF-8"};
  // A later setlocale may overwrite the text it returned, so the name is copied for the way back.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* got = nullptr;
  for (const char* n : names)
    if ((got = std::setlocale(LC_ALL, n))) break;
  if (!got) GTEST_SKIP() << "no comma-decimal locale is generated on this machine";
  ZoneScope zone("Asia/Shanghai");
  char b[64];
  // Milliseconds formatted as a decimal fraction would read 10:30:00,007 in such a locale.
  EXPECT_STREQ(clibTimeMsToTimeText(1610677800007, b, sizeof(b)), "10:30:00.007");
  EXPECT_EQ(clibParseGmtTextTokens("tue, 15 jun 2021 08:12:31 GMT"), 1623744751);
  std::setlocale(LC_ALL, saved.c_str());
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace
