// The bars of the combined single-stock request under each price adjustment (the request's
// wParam: 0 none, 1 forward, 2 backward), held against the ex-rights events the same answer
// lists as capital changes.
#include "QuoteTestSupport.h"
#include "quoteserver/MarketService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace quoteserver;
using quoteserver::test::readAt;

// One bar as the tests need it: its day and two of its prices, picked out of the 32-byte record by
// ask().
struct Bar {
    std::int32_t date = 0;
    float open = 0, close = 0;
};

// An ex-rights event with both amounts stated per ten shares, so the formulas below divide by 10
// before applying them to a price.
struct Event {
    std::int32_t date = 0;
    float cashPer10 = 0, bonusPer10 = 0;
};

struct Answer {
    std::vector<Bar> bars;
    std::vector<Event> events;
};

// Bars and capital changes of one security, as the K-line page asks for them.
Answer ask(const MarketService& service, std::int16_t setcode, const char* code, std::int16_t period,
           std::int16_t count, std::int32_t adjustment) {
    // The body is filled field by field at fixed offsets, and what isn't set stays zero. The code
    // goes in as six bytes without a terminator, so it must be at least six characters long.
    Bytes req(34, 0);
    auto put = [&](std::size_t offset, auto v) { std::memcpy(req.data() + offset, &v, sizeof v); };
    put(0, std::uint16_t{4617});
    put(2, setcode);
    std::memcpy(req.data() + 4, code, 6);
    put(10, period);
    put(12, std::int16_t{1});
    put(16, count);
    put(18, std::uint32_t{0x44});  // bars and capital changes
    put(22, std::int16_t{-1});
    put(26, adjustment);
    const Bytes body = service.answerBody(req);
    Answer a;
    EXPECT_EQ(readAt<std::uint32_t>(body, 0), 0x44u);
    const auto bars = readAt<std::int16_t>(body, 4);
    // The bar records start at byte 8 and the event count follows the last of them directly: with
    // 2 bars it is read at 8 + 2 * 32 = 72, and the events start at 74.
    std::size_t p = 8;
    for (int i = 0; i < bars; ++i, p += 32)
        a.bars.push_back({readAt<std::int32_t>(body, p), readAt<float>(body, p + 8), readAt<float>(body, p + 20)});
    const auto events = readAt<std::int16_t>(body, p);
    p += 2;
    for (int i = 0; i < events; ++i, p += 21) {
        // An event record is 21 bytes and unaligned, with its floats at odd distances from the
        // start, which is why each field is copied out by readAt.
        EXPECT_EQ(readAt<std::int8_t>(body, p + 4), 1);
        a.events.push_back({readAt<std::int32_t>(body, p), readAt<float>(body, p + 5), readAt<float>(body, p + 13)});
    }
    // The walk must end exactly at the end of the body. readAt gives zeros past the end, so a
    // wrong count or record size might otherwise pass as empty fields.
    EXPECT_EQ(p, body.size());
    return a;
}

// The usual adjustment of a price of day `date`: forward through every later ex-date
// ((p - cash) / (1 + bonus), oldest first), backward through every ex-date on or before it.
double forward(const std::vector<Event>& events, double p, std::int32_t date) {
    // Needs the events oldest first. With 5 cash and 10 bonus per ten, 20.00 becomes (20 - 0.5) /
    // 2 = 9.75. A bar on the ex-date itself already trades without the payout and is left alone.
    for (const Event& e : events)
        if (e.date > date) p = (p - e.cashPer10 / 10.0) / (1 + e.bonusPer10 / 10.0);
    return p;
}

double backward(const std::vector<Event>& events, double p, std::int32_t date) {
    // Undoes the events newest first, the reverse of forward(): 9.75 goes back to 9.75 * 2 + 0.5 =
    // 20.00.
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->date <= date) p = p * (1 + e->bonusPer10 / 10.0) + e->cashPer10 / 10.0;
    return p;
}

struct Security {
    std::int16_t setcode;
    const char* code;
};
constexpr Security kShares[] = {{1, "600002"}, {1, "600000"}, {0, "000001"}, {0, "300001"}, {1, "688001"}};
// Half of a 0.01 price step plus a little for float error, as the expected values are computed
// without rounding.
constexpr double kHalfTick = 0.0051;

TEST(PriceAdjustment, DayAndMonthBarsMoveBeforeEachExDateForwardAndAfterItBackward) {
    const MarketService service(std::make_shared<const MarketData>(20261215));
    for (const Security& s : kShares)
        for (std::int16_t period : {4, 6}) {
            SCOPED_TRACE(std::string(s.code) + " period " + std::to_string(period));
            const Answer plain = ask(service, s.setcode, s.code, period, 1000, 0);
            const Answer fore = ask(service, s.setcode, s.code, period, 1000, 1);
            const Answer back = ask(service, s.setcode, s.code, period, 1000, 2);
            // A dividend every summer of the history, the same in every answer.
            ASSERT_GE(plain.events.size(), 4u);
            // The sizes are asserted, not just expected, because the loop below uses one index for
            // all three answers.
            ASSERT_EQ(fore.events.size(), plain.events.size());
            EXPECT_EQ(plain.events.back().date / 10000, 2026);
            ASSERT_EQ(fore.bars.size(), plain.bars.size());
            ASSERT_EQ(back.bars.size(), plain.bars.size());
            int movedForward = 0, movedBackward = 0;
            for (std::size_t i = 0; i < plain.bars.size(); ++i) {
                const Bar& raw = plain.bars[i];
                SCOPED_TRACE(raw.date);
                ASSERT_EQ(fore.bars[i].date, raw.date);
                EXPECT_NEAR(fore.bars[i].close, forward(plain.events, raw.close, raw.date), kHalfTick);
                EXPECT_NEAR(back.bars[i].close, backward(plain.events, raw.close, raw.date), kHalfTick);
                // The two bounds mirror the helpers: a bar dated on an ex-date counts as after it,
                // so that event leaves its forward price alone and changes its backward one.
                const bool beforeNewest = raw.date < plain.events.back().date;
                const bool afterOldest = raw.date >= plain.events.front().date;
                // An exact comparison on purpose: a bar outside the adjusted range must keep its
                // very value, and one inside must visibly differ.
                EXPECT_EQ(fore.bars[i].close != raw.close, beforeNewest);
                EXPECT_EQ(back.bars[i].close != raw.close, afterOldest);
                movedForward += beforeNewest;
                movedBackward += afterOldest;
            }
            // Without bars on both sides of the events, the checks above would prove nothing about
            // adjustment.
            EXPECT_GT(movedForward, 0);
            EXPECT_GT(movedBackward, 0);
        }
}

TEST(PriceAdjustment, ThePlainDayChartDropsOnEachExDateAndTheForwardOneRunsOn) {
    const MarketService service(std::make_shared<const MarketData>(20261215));
    for (const Security& s : kShares) {
        SCOPED_TRACE(s.code);
        const Answer plain = ask(service, s.setcode, s.code, 4, 1000, 0);
        const Answer fore = ask(service, s.setcode, s.code, 4, 1000, 1);
        // At least the newest event must fall after the first bar, or the loop would skip them all
        // and pass.
        ASSERT_LT(plain.bars.front().date, plain.events.back().date);
        for (const Event& e : plain.events) {
            if (e.date <= plain.bars.front().date) continue;  // before the bars asked for
            SCOPED_TRACE(e.date);
            std::size_t i = 0;
            while (i < plain.bars.size() && plain.bars[i].date < e.date) ++i;
            // i is the first bar on or after the ex-date; it needs a bar before it to compare
            // with.
            ASSERT_TRUE(i > 0 && i < plain.bars.size());
            ASSERT_EQ(plain.bars[i].date, e.date) << "the ex-date is a trading day of the bars";
            const Bar& before = plain.bars[i - 1];
            // A third of the payout is enough, since the open also moves on its own: 6 per ten is
            // 0.60 a share, and the drop must exceed 0.20.
            EXPECT_GT(before.close - plain.bars[i].open, e.cashPer10 / 10 / 3) << "the payout leaves the price";
            // In the forward chart the same gap nearly closes: for a previous close of 10.00 at
            // most 0.06 + 0.0051 remains.
            EXPECT_LT(std::abs(fore.bars[i - 1].close - fore.bars[i].open), 0.006 * before.close + kHalfTick);
            if (e.bonusPer10 > 0) {
                EXPECT_LT(plain.bars[i].open, before.close * 0.9f);
            }
        }
    }
}

// Indexes and funds pay nothing: every adjustment leaves their bars as they are.
TEST(PriceAdjustment, WhatPaysNoDividendKeepsItsBarsUnderEveryAdjustment) {
    const MarketService service(std::make_shared<const MarketData>(20261215));
    for (const Security& s : {Security{1, "999999"}, Security{1, "510050"}, Security{0, "399001"}}) {
        SCOPED_TRACE(s.code);
        const Answer plain = ask(service, s.setcode, s.code, 4, 300, 0);
        EXPECT_TRUE(plain.events.empty());
        for (std::int32_t adjustment : {1, 2}) {
            const Answer other = ask(service, s.setcode, s.code, 4, 300, adjustment);
            ASSERT_EQ(other.bars.size(), plain.bars.size());
            // Exact equality, with no tolerance: these bars must not even be rounded again.
            for (std::size_t i = 0; i < plain.bars.size(); ++i) EXPECT_EQ(other.bars[i].close, plain.bars[i].close);
        }
    }
}

}  // namespace
