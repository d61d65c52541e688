// The demo market's trade date as far as its clock has come: before the open none of its
// trades, then the minutes, ticks, totals, day bar, 量比, index figures and after-hours trades
// made by then and nothing of later, after the close the whole day. The broker's book stands
// where the quote's does, and an answer kept by the server is the one of the moment its key
// names.
#include "QuoteTestSupport.h"
#include "loopbackio/LoopbackIo.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"

#include "demomarket/IntradayPath.h"
#include "demomarket/TradingPhase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace quoteserver;
using demomarket::timeOfDay;
using quoteserver::test::answerBodyOver;
using quoteserver::test::readAt;
using quoteserver::test::writeAt;

constexpr std::int32_t kDayTradeDate = 20240412;  // a Friday
constexpr std::int16_t kSessionEnd = 900;  // 15:00 in minutes of the day, the after-hours ticks' stamps above it

// What the single-stock answer (4617: snapshot, minutes, day bars, ticks) tells.
struct StockPage {
    float closeP = 0, openP = 0, maxP = 0, minP = 0, nowP = 0, amount = 0, bid = 0, ask = 0;
    std::int32_t volume = 0, phase = 0;
    std::vector<MinuteValues> minutes;
    std::vector<BarValues> bars;
    std::vector<TickValues> ticks;
};

// An index's day bars are left out: they would make its whole history (the index's own
// figures are its minutes').
Bytes stockPageRequest(const Security& s) {
    Bytes r(30, 0);
    writeAt<std::uint16_t>(r, 0, 4617);
    writeAt<std::int16_t>(r, 2, s.setcode);
    std::memcpy(r.data() + 4, s.code.data(), 6);
    writeAt<std::int16_t>(r, 10, 4);  // day bars
    writeAt<std::uint16_t>(r, 16, 5);
    writeAt<std::uint32_t>(r, 18, s.isIndex() ? 0x0B : 0x0F);
    writeAt<std::uint16_t>(r, 22, 0xFFFF);  // the newest ticks
    writeAt<std::uint16_t>(r, 24, 1000);
    return r;
}

StockPage readStockPage(const Bytes& b) {
    StockPage page;
    const auto flags = readAt<std::uint32_t>(b, 0);
    page.phase = readAt<std::int32_t>(b, 4);  // the part's head, before the record
    const std::size_t q = 4 + 8;  // the single snapshot record
    page.closeP = readAt<float>(b, q + 16);
    page.openP = readAt<float>(b, q + 20);
    page.maxP = readAt<float>(b, q + 24);
    page.minP = readAt<float>(b, q + 28);
    page.nowP = readAt<float>(b, q + 32);
    page.volume = readAt<std::int32_t>(b, q + 36);
    page.amount = readAt<float>(b, q + 44);
    page.bid = readAt<float>(b, q + 56);
    page.ask = readAt<float>(b, q + 96);
    std::size_t p = 4 + 165;
    const auto minutes = readAt<std::int16_t>(b, p);
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<std::int16_t>(minutes, 0)); ++i) {
        const std::size_t m = p + 2 + 14 * i;
        page.minutes.push_back({readAt<std::int16_t>(b, m), readAt<float>(b, m + 2), readAt<float>(b, m + 6),
                                readAt<std::int32_t>(b, m + 10)});
    }
    p += 2 + 14 * page.minutes.size();
    const auto bars = (flags & 0x04) ? readAt<std::int16_t>(b, p) : std::int16_t{0};
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<std::int16_t>(bars, 0)); ++i) {
        const std::size_t a = p + 4 + 32 * i;
        page.bars.push_back({readAt<std::int32_t>(b, a), readAt<std::int32_t>(b, a + 4), readAt<float>(b, a + 8),
                             readAt<float>(b, a + 12), readAt<float>(b, a + 16), readAt<float>(b, a + 20),
                             readAt<float>(b, a + 24), readAt<std::int32_t>(b, a + 28)});
    }
    if (flags & 0x04) p += 4 + 32 * page.bars.size();
    const auto ticks = readAt<std::int16_t>(b, p);
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<std::int16_t>(ticks, 0)); ++i) {
        const std::size_t t = p + 8 + 12 * i;
        page.ticks.push_back({readAt<std::int16_t>(b, t), readAt<float>(b, t + 2), readAt<std::int32_t>(b, t + 6),
                              readAt<std::int16_t>(b, t + 10)});
    }
    EXPECT_EQ(p + 8 + 12 * page.ticks.size(), b.size());
    return page;
}

// A quote (4651) with its volume, 量比 and after-hours volume.
struct ListQuote {
    std::int32_t volume = 0;
    float liangbi = 0, fphvol = 0;
};

ListQuote listQuote(const MarketService& service, const Security& s) {
    Bytes r(48, 0);
    writeAt<std::uint16_t>(r, 0, 4651);
    writeAt<std::uint32_t>(r, 2, (1u << 5) | (1u << 6));
    writeAt<std::uint32_t>(r, 6, 1u << 14);
    writeAt<std::int16_t>(r, 22, 1);
    writeAt<std::int16_t>(r, 24, s.setcode);
    std::memcpy(r.data() + 26, s.code.data(), 6);
    const Bytes b = service.answerBody(r);
    const std::size_t row = 26 + 68;
    EXPECT_EQ(b.size(), row + 12);
    return {readAt<std::int32_t>(b, row), readAt<float>(b, row + 4), readAt<float>(b, row + 8)};
}

// The after-hours chart's trades (4643).
std::int16_t afterHoursCount(const MarketService& service, const Security& s) {
    Bytes r(40, 0);
    writeAt<std::uint16_t>(r, 0, 4643);
    writeAt<std::int16_t>(r, 2, s.setcode);
    std::memcpy(r.data() + 4, s.code.data(), 6);
    return readAt<std::int16_t>(service.answerBody(r), 36);
}

class MarketDay : public ::testing::Test, public quoteserver::test::ClockedService {
protected:
    MarketDay() : ClockedService(kDayTradeDate) {}
};

TEST_F(MarketDay, TheDayIsToldAsFarAsTheClockHasCome) {
    struct Case {
        int time;
        int minutes;  // the session's minutes traded
        std::int16_t lastMinute;  // the newest one's stamp, minutes of the day
        int afterHours;  // a STAR share's after-hours trades
    };
    const Case cases[] = {
        {timeOfDay(9, 0), 0, 0, 0},
        {timeOfDay(9, 35), 5, 9 * 60 + 35, 0},
        {timeOfDay(11, 45), 120, 11 * 60 + 30, 0},
        {timeOfDay(15, 10), 240, kSessionEnd, 2},
        {timeOfDay(16, 0), 240, kSessionEnd, 6},
    };
    for (const char* code : {"688001", "600000", "999999"}) {
        const Security& s = *market->find(1, code);
        const SnapshotValues wholeDay = market->snapshot(s);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << code << " at " << c.time / 3600 << ":" << c.time / 60 % 60);
            setClock(kDayTradeDate, c.time);
            const StockPage page = readStockPage(service.answerBody(stockPageRequest(s)));
            const int clockMinute = c.time / 60;

            EXPECT_EQ(page.phase,
                      static_cast<std::int32_t>(demomarket::tradingPhase(s, kDayTradeDate, kDayTradeDate, c.time)));

            // The chart's minutes: those traded by now, none later.
            ASSERT_EQ(page.minutes.size(), static_cast<std::size_t>(c.minutes));
            if (c.minutes > 0) {
                EXPECT_EQ(page.minutes.back().minute, c.lastMinute);
            }
            for (const MinuteValues& m : page.minutes) EXPECT_LE(m.minute, clockMinute);

            // The ticks: two a minute traded, but none in the closing call before its one match,
            // then the after-hours trades made by now.
            std::vector<TickValues> session, afterHours;
            for (const TickValues& t : page.ticks) (t.minute <= kSessionEnd ? session : afterHours).push_back(t);
            std::size_t trades = 0;
            for (int i = 0; i < c.minutes; ++i)
                trades += demomarket::inClosingCall(i) ? 0 : i == demomarket::kClosingMatch ? 1 : 2;
            EXPECT_EQ(session.size(), trades);
            if (!session.empty()) {
                EXPECT_EQ(session.back().minute, c.lastMinute);
            }
            const int expectedAfter = demomarket::tradesAfterHours(s) ? c.afterHours : 0;
            EXPECT_EQ(afterHours.size(), static_cast<std::size_t>(expectedAfter));
            for (const TickValues& t : afterHours) EXPECT_LE(t.minute, clockMinute);
            EXPECT_EQ(afterHoursCount(service, s), expectedAfter);

            // The day's totals are those of the minutes drawn and the ticks listed.
            std::int64_t drawn = 0;
            for (const MinuteValues& m : page.minutes) drawn += m.nowvol;
            if (s.isIndex()) {
                EXPECT_NEAR(page.amount, double(drawn) * 100, double(drawn) * 100 * 1e-6);
            } else {
                EXPECT_EQ(page.volume, drawn);
            }
            EXPECT_GT(page.closeP, 0);
            if (c.minutes == 0) {
                EXPECT_EQ(page.nowP, 0);
                EXPECT_EQ(page.openP, 0);
                EXPECT_EQ(page.maxP, 0);
                EXPECT_EQ(page.volume, 0);
                EXPECT_EQ(page.amount, 0);
            } else {
                EXPECT_EQ(page.openP, session.front().nowPrice);
                EXPECT_EQ(page.nowP, session.back().nowPrice);
                float high = session.front().nowPrice, low = high;
                for (const TickValues& t : session) {
                    high = std::max(high, t.nowPrice);
                    low = std::min(low, t.nowPrice);
                }
                EXPECT_EQ(page.maxP, high);
                EXPECT_EQ(page.minP, low);
            }

            // The K-line's day bar is the day so far; before the open there is none yet.
            ASSERT_EQ(page.bars.empty(), s.isIndex());
            const BarValues bar = s.isIndex() ? BarValues{} : page.bars.back();
            if (c.minutes == 0 && !s.isIndex()) {
                EXPECT_LT(bar.date, kDayTradeDate);
            } else if (!s.isIndex()) {
                EXPECT_EQ(bar.date, kDayTradeDate);
                EXPECT_EQ(bar.closep, page.nowP);
                EXPECT_EQ(bar.highp, page.maxP);
                EXPECT_EQ(bar.lowp, page.minP);
                EXPECT_EQ(bar.volumn, page.volume * 100);
            }

            // 量比 of the minutes traded, and the after-hours volume of the trades made.
            const ListQuote quote = listQuote(service, s);
            EXPECT_EQ(quote.volume, page.volume);
            EXPECT_EQ(quote.liangbi, market->volumeRatio(s, c.minutes));
            std::int64_t afterHands = 0;
            for (const TickValues& t : afterHours) afterHands += t.nowVol;
            EXPECT_EQ(quote.fphvol, float(afterHands * 100));

            // The broker fills against the book the quote shows.
            if (!s.isIndex()) {
                const demomarket::DayBook book = demomarket::bookSoFar(s, c.minutes);
                EXPECT_EQ(page.bid, book.bids[0].price);
                EXPECT_EQ(page.ask, book.asks[0].price);
            }

            // After the close, the whole day.
            if (c.time >= timeOfDay(15, 30)) {
                EXPECT_EQ(page.nowP, wholeDay.nowP);
                EXPECT_EQ(page.volume, wholeDay.volume);
                EXPECT_EQ(page.amount, wholeDay.amount);
                EXPECT_EQ(quote.fphvol, wholeDay.fphvol);
            }
        }
    }
}

// The closing call (14:57 to 15:00) trades nothing until its match at the close: the price,
// the day's totals, the ticks and the book that stood at 14:57 stand through 14:58 and 14:59,
// whose minutes have no volume; at 15:00 one trade at the close adds what the call gathered.
TEST_F(MarketDay, TheClosingCallMovesNothingUntilItsMatch) {
    for (const char* code : {"600000", "688001", "999999"}) {
        const Security& s = *market->find(1, code);
        setClock(kDayTradeDate, timeOfDay(14, 57, 30));
        const StockPage before = readStockPage(service.answerBody(stockPageRequest(s)));
        ASSERT_EQ(before.minutes.size(), 237u);
        for (int time : {timeOfDay(14, 58), timeOfDay(14, 59), timeOfDay(14, 59, 59)}) {
            SCOPED_TRACE(testing::Message() << code << " at " << time / 60 % 60 << ":" << time % 60);
            setClock(kDayTradeDate, time);
            const StockPage page = readStockPage(service.answerBody(stockPageRequest(s)));
            EXPECT_EQ(page.nowP, before.nowP);
            EXPECT_EQ(page.maxP, before.maxP);
            EXPECT_EQ(page.minP, before.minP);
            EXPECT_EQ(page.volume, before.volume);
            EXPECT_EQ(page.amount, before.amount);
            EXPECT_EQ(page.ticks.size(), before.ticks.size());
            EXPECT_EQ(page.bid, before.bid);
            ASSERT_GT(page.minutes.size(), before.minutes.size());
            for (std::size_t i = before.minutes.size(); i < page.minutes.size(); ++i) {
                EXPECT_EQ(page.minutes[i].nowvol, 0);
                EXPECT_EQ(page.minutes[i].now, before.nowP);
            }
        }
        SCOPED_TRACE(testing::Message() << code << " at 15:00");
        setClock(kDayTradeDate, timeOfDay(15, 0));
        const StockPage closed = readStockPage(service.answerBody(stockPageRequest(s)));
        EXPECT_EQ(closed.nowP, market->snapshot(s).nowP);
        ASSERT_EQ(closed.minutes.size(), 240u);
        const MinuteValues& match = closed.minutes.back();
        EXPECT_GT(match.nowvol, 0);
        ASSERT_EQ(closed.ticks.size(), before.ticks.size() + 1);
        EXPECT_EQ(closed.ticks.back().minute, kSessionEnd);
        EXPECT_EQ(closed.ticks.back().nowPrice, closed.nowP);
        EXPECT_EQ(closed.ticks.back().nowVol, match.nowvol);
        if (!s.isIndex()) {
            EXPECT_EQ(closed.volume, before.volume + match.nowvol);
        }
    }
}

// The company data's text (4212) of the byte range `title` names.
std::string companyText(int fd, const Security& s, const F10TitleValues& title) {
    Bytes r(100, 0);
    writeAt<std::uint16_t>(r, 0, 4212);
    writeAt<std::int16_t>(r, 2, s.setcode);
    std::memcpy(r.data() + 4, s.code.data(), 6);
    std::memcpy(r.data() + 12, title.path.data(), std::min<std::size_t>(title.path.size(), 80));
    writeAt<std::int32_t>(r, 92, title.offset);
    writeAt<std::int32_t>(r, 96, title.length);
    const Bytes b = answerBodyOver(fd, r);
    const auto n = static_cast<std::size_t>(std::max<std::int16_t>(readAt<std::int16_t>(b, 10), 0));
    return b.size() >= 12 + n ? std::string(b.begin() + 12, b.begin() + 12 + static_cast<std::ptrdiff_t>(n))
                              : std::string();
}

// The number written after `mark` in a GB18030 text, NaN when the mark is missing.
double figureAfter(const std::string& gbText, const char* mark) {
    const std::string gbMark = gb18030(mark);
    const std::size_t at = gbText.find(gbMark);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(gbText.c_str() + at + gbMark.size(), nullptr);
}

// The company data quotes the day as far as the clock has come, as the stock page does at the
// same moment (its latest price, before the open the close before); every page keeps the byte
// range its title names at every moment, so one asked for long after the titles is whole.
TEST_F(MarketDay, TheCompanyDataQuotesTheDayAsFarAsTheClock) {
    QuoteServer server;
    service.install(server);
    const int fd = loopback::connectTo("127.0.0.1", server.start());
    ASSERT_GE(fd, 0);
    std::vector<const Security*> kinds;
    for (Security::Kind kind : {Security::Kind::Share, Security::Kind::BShare, Security::Kind::Fund,
                                Security::Kind::Star, Security::Kind::Index}) {
        const auto& list = market->securities(kind == Security::Kind::Star ? 1 : 0);
        auto it = std::find_if(list.begin(), list.end(), [kind](const Security& x) { return x.kind == kind; });
        if (it == list.end()) {
            const auto& other = market->securities(1);
            it = std::find_if(other.begin(), other.end(), [kind](const Security& x) { return x.kind == kind; });
            ASSERT_NE(it, other.end());
        }
        kinds.push_back(&*it);
    }
    for (const Security* s : kinds) {
        const std::vector<F10TitleValues> titles = market->f10Titles(*s);
        ASSERT_FALSE(titles.empty());
        for (int time : {timeOfDay(9, 0), timeOfDay(9, 35), timeOfDay(11, 45), timeOfDay(14, 0), timeOfDay(15, 10)}) {
            SCOPED_TRACE(testing::Message() << s->code << " at " << time / 3600 << ":" << time / 60 % 60);
            setClock(kDayTradeDate, time);
            const StockPage page = readStockPage(service.answerBody(stockPageRequest(*s)));
            for (const F10TitleValues& t : titles) {
                const std::string text = companyText(fd, *s, t);
                EXPECT_EQ(text.size(), static_cast<std::size_t>(t.length));
                EXPECT_EQ(text.rfind(gb18030("【" + t.title + "】"), 0), 0u) << t.title;
            }
            const std::string notes = companyText(fd, *s, titles.front());
            const double latest = page.nowP > 0 ? page.nowP : page.closeP;
            const double change = page.nowP > 0 ? (page.nowP - page.closeP) / page.closeP * 100 : 0;
            const double price = figureAfter(notes, s->isIndex() ? "★最新点位：" : "★最新价：");
            // An index's level is written in two decimals, a price in the security's own.
            EXPECT_NEAR(price, latest, std::pow(10.0, -(s->isIndex() ? 2 : s->decimals)) / 2 + 1e-6);
            EXPECT_NEAR(figureAfter(notes, "涨跌幅："), change, 0.006);
        }
    }
    close(fd);
    server.stop();
}

// An index's panel counts its constituents' and its exchange's trading so far: its breadth
// before the open is all unchanged, and its fund and bond turnover grows with the day.
TEST_F(MarketDay, AnIndexPanelCountsTheTradingSoFar) {
    const Security& index = *market->find(1, "999999");
    const SnapshotValues before = market->snapshot(index, {0, 0});
    EXPECT_EQ(before.buyV[0] + before.sellV[0], 0);
    EXPECT_EQ(before.buyP[0], 0);
    EXPECT_EQ(before.buyP[2], 0);
    const SnapshotValues morning = market->snapshot(index, {5, 0});
    const SnapshotValues whole = market->snapshot(index);
    EXPECT_GT(morning.buyV[0] + morning.sellV[0], 0);
    EXPECT_GT(morning.buyP[0], 0);
    EXPECT_LT(morning.buyP[0], whole.buyP[0]);
    EXPECT_GT(morning.buyP[2], 0);
    EXPECT_LT(morning.buyP[2], whole.buyP[2]);
    EXPECT_LT(morning.amount, whole.amount);
}

// A clock that moves on between two reads (here at every read, across the close): an answer
// is made at the moment its key was made for, so a kept answer never tells another moment.
TEST(MarketDayKeptAnswers, AnAnswerReadsTheClockOnce) {
    const auto market = std::make_shared<const MarketData>(kDayTradeDate);
    const int moments[] = {timeOfDay(14, 59), timeOfDay(15, 1)};
    std::atomic<int> reads{0};
    const MarketService service(market, MarketClock([&] {
                                    return MarketClock::Reading{kDayTradeDate, moments[reads++ % 2]};
                                }));
    QuoteServer server;
    service.install(server);
    const int fd = loopback::connectTo("127.0.0.1", server.start());
    ASSERT_GE(fd, 0);
    Bytes request(48, 0);
    writeAt<std::uint16_t>(request, 0, 4651);
    writeAt<std::uint32_t>(request, 2, 1);  // the close before and the phase
    writeAt<std::uint32_t>(request, 6, 1u << 26);
    writeAt<std::int16_t>(request, 22, 1);
    writeAt<std::int16_t>(request, 24, 1);
    std::memcpy(request.data() + 26, "600000", 6);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const int readsBefore = reads.load();
        const std::int32_t expected = moments[readsBefore % 2] < timeOfDay(15, 0) ? 4 : 5;
        EXPECT_EQ(readAt<std::int32_t>(answerBodyOver(fd, request), 26 + 68 + 4), expected);
    }
    close(fd);
    server.stop();
}

}  // namespace
