// The intraday chart: scales, vertical mapping, the live merge, drawing and interaction.
#include "QuoteViewsHarness.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/DataZstComponent.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quote/EGetData.h"
#include "ui/Canvas.h"
#include "ui/Fonts.h"
#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace etrade;
namespace probe = platform::ui::test;

class RecordingProcess : public OperProcessDelegate {
public:
    void getHQProcess(const std::string& code, std::int32_t market, std::int32_t typeID, std::int32_t one,
                      std::int32_t two) override {
        calls.push_back({code, market, typeID, one, two});
    }
    struct Call {
        std::string code;
        std::int32_t market, typeID, one, two;
    };
    std::vector<Call> calls;
};

SinHqInfo quote(float close, float now, bool index = false, std::int32_t dataPre = 2) {
    SinHqInfo q;
    q.gpcode = index ? "000001" : "600000";
    q.setcode = 1;
    q.gpname = index ? "上证指数" : "浦发银行";
    q.zsflag = index;
    q.dataPre = dataPre;
    q.closeP = close;
    q.openP = q.maxP = q.minP = q.nowP = now;
    return q;
}

using quoteviewstest::minute;

class ZstFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::test::app();
        host.resize(kW, kH);
        zst = new DataZstComponent(QRectF(0, 0, kW, kH), &hub, 40, 15, 15, &host);
        zst->setOperProcessDelegate(&process);
    }
    // Shows the day's first 42 minutes, to the one ending 10:12 (100 hands each at 10), and
    // gives the quote of the day so far: the minutes shown and `traded` since (a stock's
    // hands, an index's amount in yuan).
    SinHqInfo showMorningTo1012(bool index, double traded) {
        std::vector<Minute_Unit> day;
        day.reserve(42);
        for (int i = 0; i < 42; ++i) day.push_back(minute(static_cast<std::int16_t>(571 + i), 10, 10, 100));
        SinHqInfo q = quote(10, 10.1f, index);
        zst->showMinute(day, q);
        q.volume = static_cast<float>(42 * 100 + (index ? 0 : traded));
        q.amount = static_cast<float>(index ? 42 * 100 * 100 + traded : q.volume * 100 * 10);
        return q;
    }
    // perSecHeight is (340 - 40 - 17) / 15 and the plot 480 points wide: two per minute.
    static constexpr int kW = 600;
    static constexpr int kH = 340;

    platform::MainLoop loop{std::make_shared<platform::FakeClock>()};
    EGetData hub{nullptr, nullptr, loop};
    QWidget host;
    DataZstComponent* zst = nullptr;
    RecordingProcess process;
};

TEST_F(ZstFixture, ScalesOfTheEdgeCases) {
    struct Case {
        const char* name;
        SinHqInfo q;
        std::vector<Minute_Unit> minutes;
        float max, min, step;
    };
    const Case cases[] = {
        // A flat day's labels stand one price tick apart: five ticks each side of the close.
        {"flat stock", quote(10, 10), {minute(570, 10, 10, 5)}, 10.05f, 9.95f, 0.01f},
        {"flat index", quote(3000, 3000.5f, true), {minute(570, 3000.5f, 3000, 5)}, 3002, 2998, 1},
        {"three decimals", quote(1, 1, false, 3), {minute(570, 1, 1, 5)}, 1.005f, 0.995f, 0.001f},
        // A rise of 0.5 on 10: the range is made symmetric about the close.
        {"rise", quote(10, 10.5f), {minute(570, 10.2f, 10.1f, 5), minute(571, 10.5f, 10.3f, 9)}, 10.5f, 9.5f, 0.25f},
        // A fall with the day's low below the minutes.
        {"fall",
         [] {
             auto q = quote(10, 9.6f);
             q.minP = 9.2f;
             q.maxP = 9.9f;
             return q;
         }(),
         {minute(570, 9.8f, 9.8f, 1), minute(571, 9.6f, 9.7f, 1)},
         10.8f,
         9.2f,
         0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zst->showMinute(c.minutes, c.q);
        EXPECT_NEAR(zst->m_dMaxPrice, c.max, 1e-4);
        EXPECT_NEAR(zst->m_dMinPrice, c.min, 1e-4);
        EXPECT_NEAR(zst->m_dPriceStep, c.step, 1e-4);
    }
}

// The price labels step evenly, each a whole number of the price's last decimal from the
// next, and the scale still holds every price of the day.
TEST_F(ZstFixture, ThePriceLabelsStepEvenlyInWholePriceTicks) {
    struct Case {
        const char* name;
        float close, low, high;
        std::int32_t dataPre;
    };
    const Case cases[] = {
        {"a STAR share's morning", 16.35f, 16.30f, 16.43f, 2},
        {"a flat stock", 10, 10, 10, 2},
        {"a fund under one yuan", 0.812f, 0.805f, 0.826f, 3},
        {"a dear share of three decimals", 1705.125f, 1699.875f, 1712.311f, 3},
        {"a wide day", 10, 9.2f, 10.8f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinHqInfo q = quote(c.close, c.high, false, c.dataPre);
        q.maxP = c.high;
        q.minP = c.low;
        zst->showMinute({minute(571, c.low, c.close, 5), minute(572, c.high, c.close, 5)}, q);
        const QStringList labels = zst->priceLabels();
        ASSERT_EQ(labels.size(), 10);
        const double tick = std::pow(10.0, -c.dataPre);
        std::vector<long long> ticks;
        for (const QString& l : labels) ticks.push_back(std::llround(l.toDouble() / tick));
        EXPECT_EQ(ticks[4], std::llround(c.close / tick));
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i] - ticks[i - 1], ticks[5] - ticks[4]) << labels.join(QLatin1Char(' ')).toStdString();
            EXPECT_GT(ticks[i], ticks[i - 1]);
        }
        EXPECT_GE(zst->m_dMaxPrice, c.high);
        EXPECT_LE(zst->m_dMinPrice, c.low);
    }
}

TEST_F(ZstFixture, MissingAndOutlyingValuesAreCleaned) {
    // Close 10, prices 10.0 to 10.2, so the deviation is 0.2 and an average more than 1.7
    // away from the close is an outlier.
    zst->showMinute({minute(570, 10.1f, 0, 1), minute(571, 10.2f, 12.5f, 1), minute(572, 10.1f, 10.1f, 1),
                     minute(573, 10.0f, 0, 1), minute(574, 10.0f, 8.2f, 1)},
                    quote(10, 10.2f));
    const auto& m = zst->m_MinuteData;
    EXPECT_FLOAT_EQ(m[0].average, 10);  // a missing first average becomes the close
    EXPECT_FLOAT_EQ(m[1].average, 10);  // an outlier repeats the previous average
    EXPECT_FLOAT_EQ(m[3].average, 10.1f);
    EXPECT_FLOAT_EQ(m[4].average, 10.1f);
    // A missing first price takes the close, a later one the price before it.
    zst->showMinute({minute(570, 0, 0, 1), minute(571, 10.2f, 10.1f, 1), minute(572, 0, 10.1f, 1)}, quote(10, 10.2f));
    EXPECT_FLOAT_EQ(m[0].now, 10);
    EXPECT_FLOAT_EQ(m[0].average, 10);
    EXPECT_FLOAT_EQ(m[2].now, 10.2f);
}

TEST_F(ZstFixture, VolumeScaleAndVerticalMapping) {
    zst->showMinute({minute(570, 10.01f, 10, 1000), minute(571, 10, 10, 500)}, quote(10, 10));
    EXPECT_EQ(zst->m_dMaxVol, 1100);
    EXPECT_EQ(zst->m_lVolStep, 219);
    const float psh = zst->perSecHeight;
    EXPECT_FLOAT_EQ(psh, (340.0f - 40 - 17) / 15);
    EXPECT_FLOAT_EQ(zst->getYFromValue(zst->m_dMaxPrice, 1), 300);  // top of the price area
    EXPECT_FLOAT_EQ(zst->getYFromValue(zst->m_dMinPrice, 1), 17 + 5 * psh);
    EXPECT_FLOAT_EQ(zst->getYFromValue(1100, 0), 17 + 5 * psh);
    EXPECT_FLOAT_EQ(zst->getYFromValue(0, 0), 17);
    zst->m_dMaxVol = 0;
    EXPECT_FLOAT_EQ(zst->getYFromValue(500, 0), 17);
    zst->m_dMaxPrice = zst->m_dMinPrice = 10;  // a zero range puts prices on the bottom edge
    EXPECT_FLOAT_EQ(zst->getYFromValue(10, 1), 17 + 5 * psh);
}

TEST_F(ZstFixture, LiveMergeOverTheSessionBoundaries) {
    // Boundaries 570, 690, 780, 900 (after the close the hub counts 0 minutes). The day's minutes
    // are stamped with their end, 9:31 the first; `stamp` is the new last minute's (0: none added).
    hub.setTimeArray({"570", "690", "780", "900"});
    struct Case {
        const char* name;
        std::size_t held;
        int hour, minute;
        bool answer;
        std::size_t after;
        bool lastTakesQuote;
        std::int16_t stamp;
    };
    const Case cases[] = {
        {"new minute at 9:31", 1, 9, 31, true, 2, true, 572},
        {"same minute in place", 2, 9, 31, true, 2, true, 0},
        {"gap of two minutes", 1, 9, 33, false, 1, false, 0},
        {"after the close", 240, 15, 5, true, 240, false, 0},
        {"lunch break updates the morning's last minute", 120, 12, 0, true, 120, true, 0},
        {"first minute of the afternoon", 120, 13, 0, true, 121, true, 781},
        {"last minute of the morning keeps its own clock", 119, 11, 29, true, 120, true, 690},
        {"last minute of the day", 239, 14, 59, true, 240, true, 900},
        {"nothing held", 0, 10, 0, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Minute_Unit> day;
        for (std::size_t i = 0; i < c.held; ++i) day.push_back(minute(static_cast<std::int16_t>(571 + i), 10, 10, 100));
        SinHqInfo q = quote(10, 10.3f);
        zst->showMinute(day, q);
        // The day's volume leaves 40 for the minute that takes the quote.
        q.volume = float(100 * (c.after > c.held ? c.held : (c.held ? c.held - 1 : 0)) + 40);
        q.amount = q.volume * 100 * 10.1f;
        EXPECT_EQ(zst->refreshMinute(q, c.hour, c.minute), c.answer);
        ASSERT_EQ(zst->m_MinuteData.size(), c.after);
        if (c.stamp != 0) {
            EXPECT_EQ(zst->m_MinuteData.back().minute, c.stamp);
        }
        if (c.lastTakesQuote) {
            const Minute_Unit& last = zst->m_MinuteData.back();
            EXPECT_FLOAT_EQ(last.now, 10.3f);
            EXPECT_NEAR(last.average, 10.1f, 1e-4);
            EXPECT_EQ(last.nowvol, 40);
        } else if (c.after > 0) {
            EXPECT_FLOAT_EQ(zst->m_MinuteData.back().now, 10);
        }
    }
    // In place: the volume is the day's less all earlier minutes'.
    zst->showMinute({minute(570, 10, 10, 100), minute(571, 10, 10, 5)}, quote(10, 10));
    SinHqInfo q = quote(10, 10.2f);
    q.volume = 130;
    ASSERT_TRUE(zst->refreshMinute(q, 9, 31));
    EXPECT_EQ(zst->m_MinuteData[1].nowvol, 30);
}

// The quote of a server that tells a minute once it has ended holds nothing of the minute in
// progress: that minute joins the chart when it has traded, never as a copy of the last one
// with no volume (the cross-hair would stop at a minute the day did not have).
TEST_F(ZstFixture, AMinuteJoinsTheChartOnceItHasTraded) {
    hub.setTimeArray({"570", "690", "780", "900"});
    struct Case {
        const char* name;
        bool index;
        double traded;  // a stock's hands, an index's amount in yuan, since the minutes held
        std::size_t after;
    };
    const Case cases[] = {
        {"a stock's minute with no trade yet", false, 0, 42},
        {"a stock's minute that traded", false, 30, 43},
        {"an index's minute with no trade yet", true, 0, 42},
        {"an index's minute that traded", true, 3000, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SinHqInfo q = showMorningTo1012(c.index, c.traded);
        EXPECT_TRUE(zst->refreshMinute(q, 10, 12));  // the minute ending 10:13 in progress
        ASSERT_EQ(zst->m_MinuteData.size(), c.after);
        EXPECT_EQ(zst->m_MinuteData[41].minute, 612);
        EXPECT_EQ(zst->m_MinuteData[41].nowvol, 100);
        if (c.after == 43) {
            // At its own end, not as a second 10:12.
            EXPECT_EQ(zst->m_MinuteData.back().minute, 613);
            EXPECT_EQ(zst->m_MinuteData.back().nowvol, 30);
        }
    }
}

// At each minute's end such a server's quote holds the minute that ended, which never showed
// as under way: it joins at its own time without the day asked again (false would reload the
// whole day once a minute). A longer gap is still reloaded. A clock a little ahead of the
// server's sees 10:13 before the quote tells the minute ending then: a quote whose newest trade
// still ends 10:12 joins nothing, and the minute joins with the quote that holds it, at its own
// stamp with its own figures. Its amount is never below nothing, the day's float amount a
// little under the minutes' sum as it may be.
TEST_F(ZstFixture, TheMinuteThatEndedJoinsWithoutAReload) {
    hub.setTimeArray({"570", "690", "780", "900"});
    struct Case {
        const char* name;
        bool index;
        std::int32_t minuteNow;  // the clock's minute after 10:00; the chart holds up to 10:12
        double traded;  // a stock's hands, an index's amount in yuan, since the minutes held
        std::int32_t hqtime;  // the quote's newest trade's time, 0 for none
        bool lateFirst;  // a quote of 10:12 comes first, as the clock reads 10:13 already
        bool kept;
        std::size_t after;
    };
    const Case cases[] = {
        {"a stock's minute ending 10:13", false, 13, 30, 0, false, true, 43},
        {"an index's minute ending 10:13", true, 13, 3000, 0, false, true, 43},
        {"a stock's minute that ended with no trade", false, 13, 0, 0, false, true, 43},
        {"a gap of two ended minutes", false, 14, 30, 0, false, false, 42},
        {"a stock's quote telling 10:13", false, 13, 30, 101300, false, true, 43},
        {"a stock's quote of 10:12 first", false, 13, 30, 101300, true, true, 43},
        {"an index's quote of 10:12 first", true, 13, 3000, 101300, true, true, 43},
        {"an index whose float amount fell short", true, 13, -500, 101300, true, true, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinHqInfo q = showMorningTo1012(c.index, c.traded);
        q.hqtime = c.hqtime;
        if (c.lateFirst) {
            SinHqInfo late = showMorningTo1012(c.index, 0);
            late.hqtime = 101200;
            late.nowP = 10.05f;
            EXPECT_TRUE(zst->refreshMinute(late, 10, c.minuteNow));
            ASSERT_EQ(zst->m_MinuteData.size(), 42u);
        }
        EXPECT_EQ(zst->refreshMinute(q, 10, c.minuteNow), c.kept);
        ASSERT_EQ(zst->m_MinuteData.size(), c.after);
        if (c.after == 43) {
            EXPECT_EQ(zst->m_MinuteData.back().minute, 613);
            EXPECT_EQ(zst->m_MinuteData.back().nowvol, c.traded > 0 ? 30 : 0);
            EXPECT_FLOAT_EQ(zst->m_MinuteData.back().now, 10.1f);
        }
        // The minute under way joins once it trades, as before.
        if (c.kept && c.traded >= 0) {
            q.volume += c.index ? 0 : 20;
            q.amount += c.index ? 2000 : 20 * 100 * 10;
            if (c.hqtime != 0) q.hqtime = 101400;  // its newest trade in the minute under way
            EXPECT_TRUE(zst->refreshMinute(q, 10, c.minuteNow));
            ASSERT_EQ(zst->m_MinuteData.size(), 44u);
            EXPECT_EQ(zst->m_MinuteData.back().minute, 614);
            EXPECT_EQ(zst->m_MinuteData.back().nowvol, 20);
        }
    }
}

// The quote's running totals make a minute's figures only to their rounding (an index's day
// amount is a float), so the chart asks the server's minutes once one has ended by the clock
// that it holds no server figures of: the morning's last at 11:30, none through the break, the
// afternoon's first at 13:01, the day's last after the close; never before the open nor over
// another day's whole day. It takes them in place of its own, each minute ended, and the quote
// no longer changes them (the break's clock still names the morning's last minute); a minute
// the server tells while under way stays the quote's, and is asked again once it has ended.
TEST_F(ZstFixture, AnEndedMinuteIsTheServersOwn) {
    const auto day = [](std::size_t n, std::int32_t vol) {
        std::vector<Minute_Unit> out;
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::int16_t>(i < 120 ? 571 + i : 781 + (i - 120));
            out.push_back(minute(at, 3000, 3000, vol));
        }
        return out;
    };
    // The page loads the server's minutes, then asks at the same clock.
    const auto load = [&](const std::vector<Minute_Unit>& minutes, std::int32_t hour, std::int32_t at) {
        zst->showMinute(minutes, quote(3000, 3000, true));
        zst->takeServerMinutes(minutes, hour, at);
    };
    struct Asked {
        const char* name;
        std::size_t held;  // the server's minutes
        std::int32_t hour, minute;
        bool asks;
    };
    const Asked asked[] = {
        {"the minute under way", 42, 10, 12, false},
        {"the minute ending 10:13 not told", 42, 10, 13, true},
        {"the first minute under way", 0, 9, 30, false},
        {"before the open", 0, 9, 25, false},
        {"the morning's last not told", 119, 11, 30, true},
        {"the break", 120, 12, 0, false},
        {"13:00", 120, 13, 0, false},
        {"the afternoon's first not told", 120, 13, 1, true},
        {"after the close", 239, 15, 5, true},
        {"the whole day", 240, 15, 5, false},
        {"another day's whole day", 240, 9, 31, false},
    };
    for (const Asked& c : asked) {
        SCOPED_TRACE(c.name);
        load(day(c.held, 100), c.hour, c.minute);
        EXPECT_EQ(zst->awaitsServerMinutes(c.hour, c.minute), c.asks);
    }

    // The minute ending 10:13 as the quote made it, then the server's to the unit.
    load(day(42, 100), 10, 12);
    SinHqInfo q = quote(3000, 3000, true);
    q.amount = 43 * 100 * 100 + 100;
    ASSERT_TRUE(zst->refreshMinute(q, 10, 12));
    ASSERT_EQ(zst->m_MinuteData.size(), 43u);
    EXPECT_EQ(zst->m_MinuteData.back().nowvol, 101);
    EXPECT_TRUE(zst->awaitsServerMinutes(10, 13));
    std::vector<Minute_Unit> told = day(44, 100);
    told.back().nowvol = 7;  // the minute under way, told as far as it has traded
    zst->takeServerMinutes(told, 10, 13);
    EXPECT_EQ(zst->m_MinuteData, day(43, 100));
    EXPECT_FALSE(zst->awaitsServerMinutes(10, 13));
    EXPECT_TRUE(zst->awaitsServerMinutes(10, 14));
    // A minute the chart never held joins as the server tells it.
    zst->takeServerMinutes(day(44, 100), 10, 14);
    EXPECT_EQ(zst->m_MinuteData, day(44, 100));
    // Through the break the morning's last keeps the server's figures.
    load(day(120, 100), 11, 45);
    q.amount = 120 * 100 * 100 + 300;
    ASSERT_TRUE(zst->refreshMinute(q, 12, 0));
    EXPECT_EQ(zst->m_MinuteData, day(120, 100));
    // Another day's whole day stays until the reload.
    zst->showMinute(day(240, 50), quote(3000, 3000, true));
    zst->takeServerMinutes(day(1, 100), 9, 31);
    EXPECT_EQ(zst->m_MinuteData, day(240, 50));
}

// An index's quote carries no average: the minute that takes it has the mean of the day's
// levels to it, as the day's minutes have it, in place, joining under way or once ended; not
// the minute before's copied on. A quote that does carry one keeps it.
TEST_F(ZstFixture, AnIndexsAverageIsTheMeanOfItsLevelsSoFar) {
    hub.setTimeArray({"570", "690", "780", "900"});
    struct Case {
        const char* name;
        std::int32_t minuteNow;  // the clock's minute after 10:00; the chart holds up to 10:12
        float carried;  // the average the quote carries (J_zgb), 0 for none
        std::size_t after;
        float average;
    };
    // 42 minutes at 10 held, the quote at 10.43.
    const Case cases[] = {
        {"in place", 11, 0, 42, (41 * 10 + 10.43f) / 42},
        {"joining under way", 12, 0, 43, (42 * 10 + 10.43f) / 43},
        {"joining once ended", 13, 0, 43, (42 * 10 + 10.43f) / 43},
        {"carried by the quote", 12, 10.2f, 43, 10.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinHqInfo q = showMorningTo1012(true, 3000);
        q.nowP = 10.43f;
        q.maxP = 10.43f;
        q.J_zgb = c.carried;
        ASSERT_TRUE(zst->refreshMinute(q, 10, c.minuteNow));
        ASSERT_EQ(zst->m_MinuteData.size(), c.after);
        EXPECT_NEAR(zst->m_MinuteData.back().average, c.average, 1e-4);
        // The next minute's level counts the one before it as it was left.
        if (c.carried == 0 && c.minuteNow == 12) {
            q.nowP = 10.5f;
            q.maxP = 10.5f;
            q.amount += 2000;
            ASSERT_TRUE(zst->refreshMinute(q, 10, 13));
            ASSERT_EQ(zst->m_MinuteData.size(), 44u);
            EXPECT_NEAR(zst->m_MinuteData.back().average, (42 * 10 + 10.43f + 10.5f) / 44, 1e-4);
        }
    }
}

// The right-hand axis reads the change from the previous close, a fall with its minus sign.
TEST_F(ZstFixture, PercentLabelsBelowTheCloseAreNegative) {
    SinHqInfo q = quote(10, 10.05f);
    q.maxP = 10.1f;
    q.minP = 9.95f;
    zst->showMinute({minute(571, 10.05f, 10.02f, 100)}, q);
    const QStringList expected = {QStringLiteral("-0.80%"), QStringLiteral("-0.60%"), QStringLiteral("-0.40%"),
                                  QStringLiteral("-0.20%"), QStringLiteral("0.00%"),  QStringLiteral("0.20%"),
                                  QStringLiteral("0.40%"),  QStringLiteral("0.60%"),  QStringLiteral("0.80%"),
                                  QStringLiteral("1.00%")};
    EXPECT_EQ(zst->percentLabels(), expected);
    // Without a previous close there is no change to tell.
    q.closeP = 0;
    zst->showMinute({minute(571, 10.05f, 10.02f, 100)}, q);
    for (const QString& label : zst->percentLabels()) EXPECT_EQ(label, QStringLiteral("0.00%"));
}

// ---- Drawing ----

// Pixels of the white and yellow lines and texts, antialiased edges included.
int lineInk(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() > 150) ++n;
        }
    return n;
}

TEST_F(ZstFixture, EmptyDrawsTheGridOnlyAndDataDrawsLinesAndLabels) {
    const QRect plot(62, 42, kW - 124, kH - 42 - 19);
    QImage image = host.grab().toImage();
    EXPECT_GT(probe::countColour(image, image.rect(), ChartTexts::gridRed()), 1000);
    EXPECT_EQ(lineInk(image, image.rect()), 0);  // no labels, no title, no lines

    std::vector<Minute_Unit> day;
    day.reserve(120);
    for (int i = 0; i < 120; ++i) day.push_back(minute(std::int16_t(570 + i), 10 + float(i % 10) / 100, 10.03f, 30000));
    SinHqInfo q = quote(10, 10.05f);
    q.maxP = 10.09f;
    q.J_hy = 1;
    zst->hyTitleArray = {"金融行业", "其它类一"};
    zst->showMinute(day, q);
    zst->m_lVolStep = 30000;
    zst->setDataFlag(false);
    image = host.grab().toImage();
    EXPECT_EQ(lineInk(image, plot.adjusted(0, 0, 0, -60)), 0);  // labels and title, no lines
    EXPECT_GT(probe::countColour(image, QRect(0, 0, 58, kH), ChartTexts::red()), 0);  // price labels

    zst->setDataFlag(true);
    image = host.grab().toImage();
    EXPECT_GT(lineInk(image, plot), 200);
    EXPECT_GT(lineInk(image, QRect(60, 0, 80, 40)), 20);  // the name
    EXPECT_GT(lineInk(image, QRect(140, 0, 80, 40)), 20);  // 金融行业, industry 1
    EXPECT_GT(lineInk(image, QRect(0, kH - 17 - 5 * 19, 58, 5 * 19)), 20);  // volume labels
}

// Before the open the day has no minutes but its quote has a previous close: the axes stand
// around it, with the session's times below, as they would at a flat first minute.
TEST_F(ZstFixture, BeforeTheOpenTheAxesStandAroundThePreviousClose) {
    const QRect plot(62, 42, kW - 124, kH - 42 - 19);
    struct Case {
        const char* name;
        SinHqInfo q;
        float max, min;
    };
    const Case cases[] = {
        {"a stock", quote(10, 0), 10.05f, 9.95f},
        {"an index", quote(3070.32f, 0, true), 3072.32f, 3068.32f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zst->showMinute({}, c.q);
        EXPECT_NEAR(zst->m_dMaxPrice, c.max, 1e-3);
        EXPECT_NEAR(zst->m_dMinPrice, c.min, 1e-3);
        EXPECT_EQ(zst->percentLabels()[4], QStringLiteral("0.00%"));
        EXPECT_TRUE(zst->percentLabels()[0].startsWith('-'));
        const QImage image = host.grab().toImage();
        const QRect above(0, 0, kW, kH / 2 - 10);
        const QRect below(0, kH / 2 + 10, kW, kH / 2 - 10 - 17);
        for (const QRect& side : {QRect(0, 0, 58, kH - 17), QRect(kW - 55, 0, 55, kH - 17)}) {
            EXPECT_GT(probe::countColour(image, side.intersected(above), ChartTexts::red()), 0);  // rises
            EXPECT_GT(probe::countColour(image, side.intersected(below), ChartTexts::green()), 0);  // falls
            EXPECT_GT(lineInk(image, side), 0);  // the close and its 0.00%
        }
        EXPECT_GT(probe::countColour(image, QRect(40, kH - 17, kW - 80, 17), ChartTexts::red()), 20);  // times
        EXPECT_EQ(lineInk(image, plot.adjusted(0, 0, 0, -60)), 0);  // no lines yet
    }
}

TEST(DataZstComponent, VolumeLabelsSwitchToTenThousandsAbove100000) {
    // A volume step of 30000 labels the five rows like this.
    const std::pair<std::int64_t, const char*> cases[] = {
        {30000, "30000"}, {60000, "60000"},   {90000, "90000"}, {120000, "12万"},
        {150000, "15万"}, {100000, "100000"}, {100001, "10万"}, {0, "0"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(DataZstComponent::volumeLabel(v), QString::fromUtf8(text)) << v;
}

TEST_F(ZstFixture, AnIndexLabelsItsAmountsInYuan) {
    // An index's minutes carry amounts in hundreds of yuan: 30,000,000 is 30亿 a minute,
    // and the scale's top 33亿.
    struct Case {
        const char* name;
        std::int32_t amount;
        std::vector<const char*> labels;
    };
    const Case cases[] = {
        {"a composite", 30'000'000, {"6.60亿", "13.20亿", "19.80亿", "26.40亿", "33.00亿"}},
        {"a small index", 150'000, {"330万", "660万", "990万", "1320万", "1650万"}},
        {"one amount unit", 1'000'000, {"0.22亿", "0.44亿", "0.66亿", "0.88亿", "1.10亿"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zst->showMinute({minute(570, 3000, 3000, c.amount), minute(571, 3001, 3000, c.amount / 2)},
                        quote(3000, 3001, true));
        const QStringList labels = zst->volumeLabels();
        ASSERT_EQ(labels.size(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(labels[i].toStdString(), c.labels[static_cast<std::size_t>(i)]);
    }
    // A stock's pane keeps its volumes in hands.
    zst->showMinute({minute(570, 10, 10, 500000)}, quote(10, 10));
    EXPECT_EQ(zst->volumeLabels()[0], DataZstComponent::volumeLabel(zst->m_lVolStep));
}

// ---- Interaction ----

void key(DataZstComponent& zst, Qt::Key k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    zst.dealKeyBoardEvent(&e);
}

void move(DataZstComponent& zst, QPoint at) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), zst.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&zst, &e);
}

TEST_F(ZstFixture, CursorFromXAndArrowKeysWrap) {
    std::vector<Minute_Unit> day;
    day.reserve(10);
    for (int i = 0; i < 10; ++i) day.push_back(minute(std::int16_t(570 + i), 10, 10, 1));
    zst->showMinute(day, quote(10, 10));
    const std::pair<float, int> xs[] = {{60, 0}, {55, 0}, {62, 1}, {70, 5}, {500, 9}};
    for (const auto& [x, cursor] : xs) EXPECT_EQ(zst->cursorFromX(x), cursor) << x;

    key(*zst, Qt::Key_Right);  // shows the cross-hair on the first minute
    EXPECT_TRUE(zst->zstCross()->showFlag);
    EXPECT_EQ(zst->cursor, 0);
    EXPECT_TRUE(zst->detailShowFlag);
    key(*zst, Qt::Key_Left);
    EXPECT_EQ(zst->cursor, 9);  // wraps to the last minute
    EXPECT_FLOAT_EQ(zst->zstCross()->xPos, 60 + 2.0f * 9);
    key(*zst, Qt::Key_Right);
    EXPECT_EQ(zst->cursor, 0);  // and back to the first
    ASSERT_TRUE(zst->detailComponent()->minuteInfo);
    EXPECT_EQ(zst->detailComponent()->minuteInfo->minute, 570);
}

// The detail box stands inside the plot, below the title, on the side away from the
// cross-hair: it covers no price or percent label, nor the minute pointed at.
TEST_F(ZstFixture, TheDetailBoxLeavesTheAxisLabelsAndTheCrossHairClear) {
    host.show();
    std::vector<Minute_Unit> day;
    day.reserve(240);
    for (int i = 0; i < 240; ++i) day.push_back(minute(std::int16_t(571 + i), 10 + float(i % 9) / 100, 10.03f, 10));
    zst->showMinute(day, quote(10, 10.05f));
    const QRect labels[] = {QRect(0, 0, 60, kH), QRect(kW - 60, 0, 60, kH)};
    const struct {
        const char* name;
        Qt::Key key;
        bool boxOnTheRight;
    } steps[] = {{"the last minute", Qt::Key_Left, false}, {"the first minute", Qt::Key_Right, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        key(*zst, s.key);
        const QRect box = zst->detailComponent()->geometry();
        ASSERT_TRUE(zst->detailComponent()->isVisible());
        for (const QRect& l : labels) EXPECT_FALSE(box.intersects(l)) << box.x() << " " << box.width();
        EXPECT_GE(box.top(), 40);  // below the title band
        const int crossX = static_cast<int>(zst->zstCross()->xPos);
        EXPECT_FALSE(box.left() <= crossX && crossX <= box.right());
        EXPECT_EQ(box.center().x() > kW / 2, s.boxOnTheRight);
    }
}

TEST_F(ZstFixture, ArrowKeysAndClicksOnAnEmptyDayDoNotLookUpMinutes) {
    key(*zst, Qt::Key_Left);
    key(*zst, Qt::Key_Right);
    EXPECT_TRUE(zst->zstCross()->showFlag);
    EXPECT_FALSE(zst->detailShowFlag);
    move(*zst, QPoint(200, 100));
    QTest::mouseDClick(zst, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(process.calls.empty());
}

TEST_F(ZstFixture, DoubleClicksToggleTheCrossHairOrSwitchAtTheRightEdge) {
    host.show();
    zst->showMinute({minute(570, 10, 10, 1), minute(571, 10.01f, 10, 1)}, quote(10, 10));
    QTest::mouseDClick(zst, Qt::LeftButton, {}, QPoint(55, 100));
    EXPECT_TRUE(zst->zstCross()->showFlag);
    EXPECT_FLOAT_EQ(zst->zstCross()->xPos, 55);
    EXPECT_EQ(zst->cursor, 0);
    move(*zst, QPoint(64, 100));
    EXPECT_EQ(zst->cursor, 1);
    QTest::mouseDClick(zst, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(zst->zstCross()->showFlag);
    EXPECT_FALSE(zst->detailShowFlag);
    EXPECT_TRUE(process.calls.empty());
    QTest::mouseDClick(zst, Qt::LeftButton, {}, QPoint(kW - 20, 100));
    ASSERT_EQ(process.calls.size(), 1u);
    EXPECT_EQ(process.calls[0].typeID, 6010);
    EXPECT_EQ(process.calls[0].code, "");
    EXPECT_EQ(process.calls[0].market, -1);
    EXPECT_FALSE(zst->zstCross()->showFlag);
}

TEST_F(ZstFixture, AfterHoursButtonShowsForStarSharesAfterTheClose) {
    SinHqInfo q = quote(50, 50);
    q.gpcode = "688001";
    struct Case {
        std::string code;
        std::int32_t status;
        bool shown;
    };
    for (const Case& c : {Case{"688001", 3, false}, Case{"688001", 7, true}, Case{"600000", 7, false},
                          Case{"688001", 11, true}, Case{"688001", 3, false}}) {
        q.gpcode = c.code;
        q.ksszt = c.status;
        zst->showMinute({minute(570, 50, 50, 1)}, q);
        EXPECT_EQ(zst->kcbphView()->alpha() != 0, c.shown) << c.code << " " << c.status;
        EXPECT_EQ(zst->kcbphView()->isHidden(), !c.shown);
    }
}

}  // namespace
