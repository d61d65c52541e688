// The demo market's figures hold together as a real market's do, read as a trader reads
// them: an index's turnover and breadth from its own securities, one index under two codes
// with one set of figures, after-hours volume and bars from the trades that make them, and a
// fund that is no company.
#include "quoteserver/MarketData.h"

#include "demomarket/DemoMarket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace quoteserver;
using Kind = Security::Kind;

constexpr std::int16_t kClose = 900;  // 15:00, the minute of the day the session ends

bool aShare(const Security& s) {
    return s.kind == Kind::Share || s.kind == Kind::Star || s.kind == Kind::ChiNext || s.kind == Kind::StarCdr;
}

// A security's amount in each minute of the session in yuan, from its ticks: what it traded.
std::map<std::int16_t, double> minuteAmounts(const MarketData& market, const Security& s) {
    std::map<std::int16_t, double> out;
    const double rate = demomarket::DemoMarket::yuanPerUnit(s);
    for (const TickValues& t : market.ticks(s))
        if (t.minute <= kClose) out[t.minute] += double(t.nowPrice) * t.nowVol * 100 * rate;
    return out;
}

// A security's amount of the day in yuan: its quote's, in its own currency, at the demo's rate.
double yuanAmount(const MarketData& market, const Security& s) {
    return double(market.snapshot(s).amount) * demomarket::DemoMarket::yuanPerUnit(s);
}

// A B share trades in US dollars (Shanghai) or Hong Kong dollars (Shenzhen), everything else
// in yuan; the demo converts at one fixed rate of each, and its own quote keeps its currency.
TEST(MarketTotals, ABSharesTurnoverIsConvertedAtTheDemosRate) {
    const MarketData market(20240412);
    struct Case {
        int setcode;
        const char* code;
        double low, high;  // the yuan a unit of its currency is worth
    };
    for (const Case& c : {Case{1, "900901", 6.5, 7.5},
                          {0, "200011", 0.85, 0.95},
                          {1, "600000", 1, 1},
                          {0, "000001", 1, 1},
                          {1, "510050", 1, 1}}) {
        SCOPED_TRACE(c.code);
        const Security& s = *market.find(c.setcode, c.code);
        EXPECT_GE(demomarket::DemoMarket::yuanPerUnit(s), c.low);
        EXPECT_LE(demomarket::DemoMarket::yuanPerUnit(s), c.high);
        // The quote's amount is its trades' in its own currency.
        double own = 0;
        for (const TickValues& t : market.ticks(s)) own += double(t.nowPrice) * t.nowVol * 100;
        EXPECT_NEAR(market.snapshot(s).amount, own, own * 1e-6);
    }
}

// An index's turnover is what its securities traded, in yuan, minute by minute and over the
// day: an exchange's A and B share turnover (the index panel's A股成交 and B股成交, the A and B
// share indexes' amounts) is the sum of its A and B shares' own, a B share's converted.
TEST(MarketTotals, AnIndexsTurnoverIsWhatItsSecuritiesTraded) {
    const MarketData market(20240412);
    const demomarket::DemoMarket demo;
    struct Case {
        int setcode;
        const char* code;
        bool (*counts)(const Security&);  // null: its constituents
    };
    for (const Case& c : {Case{1, "999998", aShare},
                          {1, "999997", [](const Security& s) { return s.kind == Kind::BShare; }},
                          {0, "399002", aShare},
                          {0, "399003", [](const Security& s) { return s.kind == Kind::BShare; }},
                          {1, "000016", nullptr},
                          {1, "000300", nullptr},
                          {0, "399006", nullptr}}) {
        SCOPED_TRACE(c.code);
        const Security& index = *market.find(c.setcode, c.code);
        std::vector<const Security*> members;
        if (c.counts) {
            for (const Security& s : market.securities(c.setcode))
                if (!s.isIndex() && c.counts(s)) members.push_back(&s);
        } else {
            for (const Security* m : demo.constituents(*demo.find(c.setcode, c.code)))
                members.push_back(market.find(m->setcode, m->code));
        }
        ASSERT_FALSE(members.empty());
        std::map<std::int16_t, double> minutes;
        double amount = 0;
        std::int64_t volume = 0;
        for (const Security* m : members) {
            for (const auto& [minute, yuan] : minuteAmounts(market, *m)) minutes[minute] += yuan;
            amount += yuanAmount(market, *m);
            volume += market.snapshot(*m).volume;
        }
        const SnapshotValues v = market.snapshot(index);
        EXPECT_EQ(std::int64_t(v.volume), volume);
        EXPECT_NEAR(v.amount, amount, amount * 1e-6);
        const std::vector<MinuteValues> line = market.minutesToday(index);
        // Every minute of the session; the closing call's minutes before its match trade nothing.
        ASSERT_EQ(line.size(), std::size_t{MarketData::kMinutesPerDay});
        for (const MinuteValues& m : line) EXPECT_NEAR(m.nowvol, minutes[m.minute] / 100, 1.0) << m.minute;
        EXPECT_EQ(minutes.size(), line.size());
    }
    // An exchange's composite counts all of it in yuan: its listed securities' trading (its B
    // shares' converted) and its bonds (国债成交: its listed bonds' and the rest's), with its
    // funds' (基金成交) and its A and B shares' as parts.
    for (auto [setcode, whole, a, b] :
         {std::tuple{1, "999999", "999998", "999997"}, std::tuple{0, "399001", "399002", "399003"}}) {
        SCOPED_TRACE(whole);
        const SnapshotValues total = market.snapshot(*market.find(setcode, whole));
        double listed = 0, funds = 0, bonds = 0;
        std::int64_t volume = 0;
        for (const Security& s : market.securities(setcode)) {
            if (s.isIndex()) continue;
            const SnapshotValues v = market.snapshot(s);
            listed += yuanAmount(market, s);
            volume += v.volume;
            if (s.kind == Kind::Fund) funds += v.amount;
            if (s.kind == Kind::Bond) bonds += v.amount;
        }
        EXPECT_NEAR(total.buyP[0], funds, funds * 1e-6);
        EXPECT_GT(bonds, 0);
        const double parts = double(market.snapshot(*market.find(setcode, a)).amount) +
            market.snapshot(*market.find(setcode, b)).amount + total.buyP[0] + bonds;
        EXPECT_NEAR(parts, listed, listed * 1e-6);
        // The whole is the listed trading, the unlisted bonds' and the other unlisted trading.
        const double unlistedBonds = total.buyP[2] - bonds;
        EXPECT_GT(unlistedBonds, 0);
        EXPECT_GT(total.amount, listed + unlistedBonds);
        EXPECT_LT(total.amount, (listed + unlistedBonds) * 1.05);
        EXPECT_GT(std::int64_t(total.volume), volume);
    }
}

// 涨家数 and 跌家数 are the index's own constituents that rose and fell: with the unchanged
// ones they are the index's constituents (上证180's 180), never more.
TEST(MarketTotals, AnIndexsBreadthCountsItsOwnConstituents) {
    const MarketData market(20240412);
    const demomarket::DemoMarket demo;
    int indexes = 0;
    for (int setcode : {0, 1})
        for (const Security& index : market.securities(setcode)) {
            if (!index.isIndex()) continue;
            SCOPED_TRACE(index.code);
            const std::vector<const demomarket::Security*> members = demo.constituents(*demo.find(setcode, index.code));
            ASSERT_FALSE(members.empty());
            int up = 0, down = 0;
            for (const demomarket::Security* m : members) {
                const SnapshotValues v = market.snapshot(*market.find(m->setcode, m->code));
                up += v.nowP > v.closeP;
                down += v.nowP < v.closeP;
            }
            const SnapshotValues v = market.snapshot(index);
            EXPECT_EQ(v.buyV[0], up);
            EXPECT_EQ(v.sellV[0], down);
            EXPECT_LE(v.buyV[0] + v.sellV[0], int(members.size()));
            ++indexes;
        }
    EXPECT_EQ(indexes, 13);
}

// 沪深300 is one index listed on both exchanges: both codes tell the same day, minutes and bars
// (of days before the trade date too).
TEST(MarketTotals, AnIndexListedOnBothExchangesTellsOneSetOfFigures) {
    const MarketData market(20240412);
    const Security& sh = *market.find(1, "000300");
    const Security& sz = *market.find(0, "399300");
    const SnapshotValues a = market.snapshot(sh), b = market.snapshot(sz);
    EXPECT_EQ(a.name, b.name);
    for (auto field : {&SnapshotValues::closeP, &SnapshotValues::openP, &SnapshotValues::maxP, &SnapshotValues::minP,
                       &SnapshotValues::nowP, &SnapshotValues::amount})
        EXPECT_EQ(a.*field, b.*field);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.buyV[0], b.buyV[0]);
    EXPECT_EQ(a.sellV[0], b.sellV[0]);
    const std::vector<MinuteValues> ma = market.minutesToday(sh), mb = market.minutesToday(sz);
    ASSERT_EQ(ma.size(), mb.size());
    for (std::size_t i = 0; i < ma.size(); ++i) {
        EXPECT_EQ(ma[i].now, mb[i].now);
        EXPECT_EQ(ma[i].nowvol, mb[i].nowvol);
    }
    const std::vector<BarValues> ba = market.bars(sh, 0, 60), bb = market.bars(sz, 0, 60);
    ASSERT_EQ(ba.size(), bb.size());
    for (std::size_t i = 0; i < ba.size(); ++i) {
        EXPECT_EQ(ba[i].highp, bb[i].highp);
        EXPECT_EQ(ba[i].lowp, bb[i].lowp);
        EXPECT_EQ(ba[i].volumn, bb[i].volumn);
    }
}

// A STAR share's after-hours volume (盘后交易量, the quote's fphvol in shares) is what its
// after-hours trades add up to; what trades no after hours has none.
TEST(MarketTotals, AfterHoursVolumeIsTheSumOfTheAfterHoursTrades) {
    const MarketData market(20240412);
    int star = 0;
    for (const Security& s : market.securities(1)) {
        if (s.isIndex()) continue;
        SCOPED_TRACE(s.code);
        std::int64_t afterHours = 0;
        for (const TickValues& t : market.ticks(s))
            if (t.minute > kClose) afterHours += t.nowVol;
        EXPECT_EQ(std::int64_t(market.snapshot(s).fphvol), afterHours * 100);
        if (s.kind == Kind::Star || s.kind == Kind::StarCdr) {
            EXPECT_GT(afterHours, 0);
            ++star;
        }
    }
    EXPECT_EQ(star, 61);
}

// A bar's open, high, low and close are those of the trades its volume counts: the five-minute
// bars and the day of every security, and of indexes.
TEST(MarketTotals, ABarsPricesAreThoseOfTheTradesItCounts) {
    const MarketData market(20240412);
    int checked = 0;
    for (int setcode : {0, 1})
        for (const Security& s : market.securities(setcode)) {
            if (s.isIndex() && s.code != "999999" && s.code != "399006") continue;
            SCOPED_TRACE(s.code);
            std::vector<TickValues> ticks = market.ticks(s);
            std::erase_if(ticks, [](const TickValues& t) { return t.minute > kClose; });
            auto check = [&](const BarValues& bar, std::int16_t from, std::int16_t to) {
                std::vector<TickValues> in;
                for (const TickValues& t : ticks)
                    if (t.minute >= from && t.minute <= to) in.push_back(t);
                ASSERT_FALSE(in.empty()) << bar.time;
                float high = in.front().nowPrice, low = high;
                std::int64_t volume = 0;
                for (const TickValues& t : in) {
                    high = std::max(high, t.nowPrice);
                    low = std::min(low, t.nowPrice);
                    volume += t.nowVol;
                }
                EXPECT_EQ(bar.openp, in.front().nowPrice) << bar.time;
                EXPECT_EQ(bar.highp, high) << bar.time;
                EXPECT_EQ(bar.lowp, low) << bar.time;
                EXPECT_EQ(bar.closep, in.back().nowPrice) << bar.time;
                if (!s.isIndex()) {
                    EXPECT_EQ(bar.volumn, volume * 100) << bar.time;
                }
            };
            for (const BarValues& bar : market.bars(s, 0, 48)) {
                ASSERT_EQ(bar.date, market.tradeDate());
                check(bar, static_cast<std::int16_t>(bar.time - 4), static_cast<std::int16_t>(bar.time));
            }
            // The day as the quote tells it (the day bar's, which the quote updates).
            const SnapshotValues v = market.snapshot(s);
            BarValues day;
            day.openp = v.openP;
            day.highp = v.maxP;
            day.lowp = v.minP;
            day.closep = v.nowP;
            day.volumn = v.volume * 100;
            check(day, 0, kClose);
            ++checked;
        }
    EXPECT_GT(checked, 400);
}

// A fund is no company: its quote has no price-earnings ratio or profit, its finance record
// no earnings, and its pages tell a fund's facts, not a company's figures.
TEST(MarketTotals, AFundCarriesNoCompanysFigures) {
    const MarketData market(20261215);
    int funds = 0;
    for (int setcode : {0, 1})
        for (const Security& s : market.securities(setcode)) {
            if (s.kind != Kind::Fund && s.code != "600000") continue;
            SCOPED_TRACE(s.code);
            const bool fund = s.kind == Kind::Fund;
            funds += fund;
            const SnapshotValues v = market.snapshot(s);
            const FinanceValues f = market.finance(s);
            EXPECT_EQ(v.J_syl > 0, !fund);
            EXPECT_EQ(v.J_jly > 0, !fund);
            EXPECT_EQ(f.tail[6] > 0, !fund) << "earnings per share";
            EXPECT_EQ(f.tail[26] > 0, !fund) << "net profit";
            const std::string file = market.f10File(s);
            for (const char* figure : {"每股收益", "净利润", "主营业务", "营业收入", "股东名称", "所属行业"})
                EXPECT_EQ(file.find(gb18030(figure)) != std::string::npos, !fund) << figure;
            std::vector<std::string> titles;
            for (const F10TitleValues& t : market.f10Titles(s)) titles.push_back(t.title);
            if (fund) {
                EXPECT_EQ(titles, (std::vector<std::string>{"最新提示", "基金概况"}));
                EXPECT_NE(file.find(gb18030("基金名称：" + s.name)), std::string::npos);
            }
        }
    EXPECT_EQ(funds, 22);
}

// 量比 is the day's volume a minute against a minute's of the five trading days before. At
// the close every minute of each has traded, and the demo's volumes are level from day to
// day: every security's ratio is its volumes' and near 1.
TEST(MarketTotals, TheVolumeRatioIsTheDaysVolumeAMinuteAgainstTheFiveDaysBefore) {
    const MarketData market(20261215);
    constexpr int kToday = MarketData::kHistoryDays - 1;
    int checked = 0;
    for (int setcode : {0, 1})
        for (const Security& s : market.securities(setcode)) {
            if (s.isIndex()) continue;
            SCOPED_TRACE(s.code);
            const SnapshotValues v = market.snapshot(s);
            const std::vector<MinuteValues> today = market.minutesToday(s);
            std::int64_t before = 0;
            for (int d = kToday - 5; d < kToday; ++d)
                for (const MinuteValues& m : market.minutes(s, d)) before += m.nowvol;
            ASSERT_GT(before, 0);
            const double perMinute = double(v.volume) / double(today.size());
            const double perMinuteBefore = double(before) / (5.0 * MarketData::kMinutesPerDay);
            EXPECT_NEAR(v.liangbi, perMinute / perMinuteBefore, 1e-4);
            EXPECT_GT(v.liangbi, 0.9);
            EXPECT_LT(v.liangbi, 1.1);
            ++checked;
        }
    EXPECT_GT(checked, 400);
}

// During the session a day's volume so far is over the minutes traded so far, not over a
// whole day's: at 11:30 (120 minutes) dividing by the whole day's 240 would halve the ratio.
// The minutes before stay whole days.
TEST(MarketTotals, TheVolumeRatioDuringTheSessionCountsTheMinutesTradedSoFar) {
    const MarketData market(20261215);
    constexpr int kToday = MarketData::kHistoryDays - 1;
    for (auto [setcode, code] : {std::pair{0, "000059"}, {1, "600028"}, {0, "002047"}, {1, "900910"}}) {
        SCOPED_TRACE(code);
        const Security& s = *market.find(setcode, code);
        const std::vector<MinuteValues> today = market.minutesToday(s);
        std::int64_t before = 0;
        for (int d = kToday - 5; d < kToday; ++d)
            for (const MinuteValues& m : market.minutes(s, d)) before += m.nowvol;
        ASSERT_GT(before, 0);
        const double perMinuteBefore = double(before) / (5.0 * MarketData::kMinutesPerDay);
        for (int traded : {1, 30, 120, 121, 239, MarketData::kMinutesPerDay}) {
            SCOPED_TRACE(traded);
            std::int64_t volume = 0;
            for (int i = 0; i < traded; ++i) volume += today[std::size_t(i)].nowvol;
            EXPECT_NEAR(market.volumeRatio(s, traded), double(volume) / traded / perMinuteBefore, 1e-4);
        }
        EXPECT_EQ(market.volumeRatio(s, MarketData::kMinutesPerDay), market.snapshot(s).liangbi);
        EXPECT_EQ(market.volumeRatio(s, 0), 0);
    }
    EXPECT_EQ(market.volumeRatio(*market.find(1, "999999"), 120), 0) << "an index has none";
}

}  // namespace
