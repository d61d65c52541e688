/*
 * Checks the host data exchange: the exact request bytes, the decoding of the answer, and the
 * clock offsets and table resets that follow. An accepted answer sets the date, the offsets from
 * the local clock and the announced market counts, and empties both code tables so that loading
 * starts again; a rejected one leaves that state alone. The fixture fixes the time zone before a
 * test sets the clock, because making a time point from local time depends on it.
 */
#include "HubFixture.h"

#include <cstdlib>
#include <ctime>

using namespace hubtest;

namespace {

Bytes hostAnswer(std::int32_t date, std::int32_t time, std::int8_t yesterday, std::int16_t sz, std::int16_t sh) {
    // The Shanghai count fills bytes 65 and 66, the last of the 67, so a body one byte shorter
    // cuts into it.
    Bytes body(67, 0);
    put(body, 5, date);
    put(body, 9, time);
    put(body, 45, yesterday);
    put(body, 63, sz);
    put(body, 65, sh);
    return body;
}

// Local time in the zone the test fixes.
std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// NOLINTBEGIN(concurrency-mt-unsafe): the zone changes before the test starts threads, and after they end
class HostDataTest : public HubTest {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // The value is copied at once, as setenv may invalidate the pointer that getenv returned.
        if (tz) savedTz = tz;
        hadTz = tz != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string savedTz;
    // Tells an unset TZ from an empty one, so TearDown can remove the variable instead of setting
    // it to nothing.
    bool hadTz = false;
};
// NOLINTEND(concurrency-mt-unsafe)

TEST(HostRequests, BodiesAreByteExact) {
    const Bytes tail = {'9', '0', '7', '2', '1', '8', 0, 0, 0, 0, 0, 0xA0, 0x0F, 0, 0, 0xA0, 0x0F, 0, 0};
    Bytes ex = {0x68, 0x10, 0x08};
    ex.insert(ex.end(), tail.begin(), tail.end());
    EXPECT_EQ(EGetData::getHostBaseDataReqEx(), ex);
    EXPECT_EQ(EGetData::getHostBaseDataReqEx().size(), 22u);
    Bytes probe = {0xF8, 0x11, 0x08};
    probe.insert(probe.end(), tail.begin(), tail.end());
    EXPECT_EQ(EGetData::getHostBaseDataReq(), probe);
    EXPECT_EQ(EGetData::getSoftVerReq(), (Bytes{0x0E, 0x12, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00}));
}

TEST(HostClock, OffsetsPerComponent) {
    std::tm local{};
    local.tm_year = 2020 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 9;
    local.tm_min = 29;
    local.tm_sec = 58;
    // Each part is host minus local on its own, without a carry. Host 93005 is 9:30:05 against
    // 9:29:58, which gives +1 minute and 5 - 58 = -53 seconds, together the true 7 seconds.
    ClockOffsets o = EGetData::clockOffsets(20201231, 93005, local);
    EXPECT_EQ(o.yearDiff, 0);  // the calendar year, not the week-based one
    EXPECT_EQ(o.monthDiff, 0);
    EXPECT_EQ(o.dayDiff, 0);
    EXPECT_EQ(o.hourDiff, 0);
    EXPECT_EQ(o.minuteDiff, 1);
    EXPECT_EQ(o.secondDiff, -53);
    // Across the new year the parts take different signs: year +1, month 1 - 12 = -11, day 1 - 31
    // = -30.
    o = EGetData::clockOffsets(20210101, 0, local);
    EXPECT_EQ(o.yearDiff, 1);
    EXPECT_EQ(o.monthDiff, -11);
    EXPECT_EQ(o.dayDiff, -30);
    EXPECT_EQ(o.hourDiff, -9);
}

TEST_F(HostDataTest, AnswerSetsClockSizesAndEmptiesTables) {
    clock->set(localTime(2020, 12, 31, 9, 29, 58));
    hub->szStockArray.resize(3);
    hub->shStockArray.resize(2);
    hub->szStockRec = 3;
    hub->shStockRec = 2;
    ASSERT_TRUE(hub->getHostBaseDataAnsEx(answer(hostAnswer(20201231, 93005, -1, 2500, 1800))));
    EXPECT_EQ(hub->sysYMD, 20201231);
    EXPECT_EQ(hub->b_yesterday, -1);
    EXPECT_EQ(hub->yearDiff, 0);
    EXPECT_EQ(hub->minuteDiff, 1);
    EXPECT_EQ(hub->secondDiff, -53);
    EXPECT_EQ(hub->getMinuteDiff(), 1);
    EXPECT_EQ(hub->getSecondDiff(), -53);
    EXPECT_EQ(hub->szStockNum, 2500);
    EXPECT_EQ(hub->shStockNum, 1800);
    EXPECT_EQ(hub->szStockRec, 0);
    EXPECT_EQ(hub->shStockRec, 0);
    EXPECT_TRUE(hub->szStockArray.empty());
    EXPECT_TRUE(hub->shStockArray.empty());
    // A second answer empties again whatever was loaded in between.
    hub->szStockArray.resize(5);
    hub->szStockRec = 5;
    ASSERT_TRUE(hub->getHostBaseDataAnsEx(answer(hostAnswer(20201231, 93005, 0, 2500, 1800))));
    EXPECT_TRUE(hub->szStockArray.empty());
    EXPECT_EQ(hub->szStockRec, 0);
}

TEST_F(HostDataTest, ShortOrMissingAnswerChangesNothing) {
    clock->set(localTime(2021, 3, 1, 10, 0, 0));
    // The good answer sets a known state: 10:01:00 against 10:00:00 is one minute.
    ASSERT_TRUE(hub->getHostBaseDataAnsEx(answer(hostAnswer(20210301, 100100, 0, 10, 20))));
    hub->szStockArray.resize(4);
    hub->szStockRec = 4;
    Bytes shortBody = hostAnswer(20210301, 100100, 0, 10, 20);
    shortBody.resize(66);
    // A body one byte short, an empty one, and a full-length one that is refused for the 0 given
    // as second argument. The last carries values of 1, which would show in the checks if it were
    // decoded.
    for (const HqResultData& bad : {answer(shortBody), answer({}), answer(hostAnswer(1, 1, 0, 1, 1), 0)}) {
        EXPECT_FALSE(hub->getHostBaseDataAnsEx(bad));
        EXPECT_EQ(hub->sysYMD, 20210301);
        EXPECT_EQ(hub->minuteDiff, 1);
        EXPECT_EQ(hub->hourDiff, 0);
        EXPECT_EQ(hub->szStockNum, 10);
        EXPECT_EQ(hub->szStockArray.size(), 4u);
        EXPECT_EQ(hub->szStockRec, 4);
    }
}

TEST(VersionAnswer, FieldsAsSignedTexts) {
    // The first two fields are signed 16-bit values, low byte first, so FF FF reads as -1; the
    // flag is the single byte after them.
    Bytes body = {0xFF, 0xFF, 0x07, 0x00, 0x01};
    std::map<std::string, std::string> dict;
    EXPECT_TRUE(EGetData::getSoftVerAns(answer(body), dict));
    EXPECT_EQ(dict["RESULTSTAT"], "1");
    EXPECT_EQ(dict["MAJORVER"], "-1");
    EXPECT_EQ(dict["MINORVER"], "7");
    EXPECT_EQ(dict["QUITFLAG"], "1");
    dict.clear();
    // Two bytes hold just the first field. The call fails but still fills in the texts, with 0 for
    // the absent parts.
    EXPECT_FALSE(EGetData::getSoftVerAns(answer({0x03, 0x00}), dict));
    EXPECT_EQ(dict["MAJORVER"], "3");
    EXPECT_EQ(dict["MINORVER"], "0");
    EXPECT_EQ(dict["QUITFLAG"], "0");
}

}  // namespace
