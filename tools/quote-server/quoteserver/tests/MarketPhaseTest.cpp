// The demo market's quotes carry the trading phase of its clock: a STAR share's after hours
// come after its close, and a server that keeps its answers tells each phase as it comes.
#include "QuoteTestSupport.h"
#include "loopbackio/LoopbackIo.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

using namespace quoteserver;
using demomarket::timeOfDay;
using quoteserver::test::answerBodyOver;

constexpr std::int32_t kTradeDate = 20240412;  // a Friday
constexpr std::size_t kAnswerRowsAt = 26;
// A quote with the previous close alone (mask1) and the phase (mask2 bit 26): the code's and
// name's 68 bytes, the close, the phase.
constexpr std::size_t kRecordSize = 68 + 4 + 4;
constexpr std::uint32_t kPhaseBit = 1u << 26;

// 4651 for a share, a STAR share, a STAR depositary receipt and an index.
Bytes quotesRequest() {
    const std::pair<std::int16_t, const char*> codes[] = {{1, "600000"}, {1, "688001"}, {1, "689009"}, {1, "999999"}};
    Bytes b(24 + 24 * std::size(codes), 0);
    const std::uint16_t func = 4651;
    const std::uint32_t mask1 = 1, mask2 = kPhaseBit;
    const auto n = static_cast<std::int16_t>(std::size(codes));
    std::memcpy(b.data(), &func, 2);
    std::memcpy(b.data() + 2, &mask1, 4);
    std::memcpy(b.data() + 6, &mask2, 4);
    std::memcpy(b.data() + 22, &n, 2);
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        std::memcpy(b.data() + 24 + 24 * i, &codes[i].first, 2);
        std::memcpy(b.data() + 26 + 24 * i, codes[i].second, 6);
    }
    return b;
}

// The phases of an answer's rows, in order.
std::vector<std::int32_t> phases(const Bytes& body) {
    std::vector<std::int32_t> out;
    for (std::size_t row = kAnswerRowsAt; row + kRecordSize <= body.size(); row += kRecordSize) {
        std::int32_t phase = 0;
        std::memcpy(&phase, body.data() + row + kRecordSize - 4, 4);
        out.push_back(phase);
    }
    return out;
}

class MarketPhase : public ::testing::Test, public quoteserver::test::ClockedService {
protected:
    MarketPhase() : ClockedService(kTradeDate) {}
    void SetUp() override {
        const MarketData& m = *market;
        ASSERT_EQ(m.find(1, "688001")->kind, Security::Kind::Star);
        ASSERT_EQ(m.find(1, "689009")->kind, Security::Kind::StarCdr);
        ASSERT_TRUE(m.find(1, "999999")->isIndex());
    }
};

TEST_F(MarketPhase, QuotesTellThePhaseOfTheClock) {
    struct Case {
        std::int32_t date;
        int time;
        std::vector<std::int32_t> phases;  // share, STAR, STAR receipt, index
    };
    const Case cases[] = {
        {kTradeDate, timeOfDay(8, 0), {1, 1, 1, 1}},   {kTradeDate, timeOfDay(9, 20), {2, 2, 2, 2}},
        {kTradeDate, timeOfDay(10, 0), {3, 3, 3, 3}},  {kTradeDate, timeOfDay(12, 0), {13, 13, 13, 13}},
        {kTradeDate, timeOfDay(14, 58), {4, 4, 4, 4}}, {kTradeDate, timeOfDay(15, 2), {5, 6, 6, 5}},
        {kTradeDate, timeOfDay(15, 10), {5, 7, 7, 5}}, {kTradeDate, timeOfDay(16, 0), {5, 5, 5, 5}},
        {20240413, timeOfDay(10, 0), {5, 5, 5, 5}},  // the Saturday after: closed all day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        setClock(c.date, c.time);
        EXPECT_EQ(phases(service.answerBody(quotesRequest())), c.phases);
    }
}

// Each phase starts on its second, not one later nor one sooner: the quotes tell the phase
// before a boundary one second ahead of it and the new one on it.
TEST_F(MarketPhase, EachPhaseStartsOnItsSecond) {
    struct Boundary {
        int time;
        std::vector<std::int32_t> before;  // share, STAR, STAR receipt, index
        std::vector<std::int32_t> from;
    };
    const Boundary boundaries[] = {
        {timeOfDay(9, 15), {1, 1, 1, 1}, {2, 2, 2, 2}},     {timeOfDay(9, 25), {2, 2, 2, 2}, {13, 13, 13, 13}},
        {timeOfDay(9, 30), {13, 13, 13, 13}, {3, 3, 3, 3}}, {timeOfDay(11, 30), {3, 3, 3, 3}, {13, 13, 13, 13}},
        {timeOfDay(13, 0), {13, 13, 13, 13}, {3, 3, 3, 3}}, {timeOfDay(14, 57), {3, 3, 3, 3}, {4, 4, 4, 4}},
        {timeOfDay(15, 0), {4, 4, 4, 4}, {5, 6, 6, 5}},     {timeOfDay(15, 5), {5, 6, 6, 5}, {5, 7, 7, 5}},
        {timeOfDay(15, 30), {5, 7, 7, 5}, {5, 5, 5, 5}},
    };
    for (const Boundary& b : boundaries) {
        SCOPED_TRACE(b.time);
        setClock(kTradeDate, b.time - 1);
        EXPECT_EQ(phases(service.answerBody(quotesRequest())), b.before);
        setClock(kTradeDate, b.time);
        EXPECT_EQ(phases(service.answerBody(quotesRequest())), b.from);
    }
}

// The market list too: every row of 科创板 (domain 8) is a STAR share after hours at 15:10.
TEST_F(MarketPhase, ListPagesTellThePhaseOfEachRow) {
    Bytes page(45, 0);
    const std::uint16_t u16[][2] = {{0, 4652}, {2, 8}, {15, 14}, {21, 20}, {23, 1}};
    for (const auto& f : u16) std::memcpy(page.data() + f[0], &f[1], 2);
    const std::uint32_t mask1 = 1, mask2 = kPhaseBit;
    std::memcpy(page.data() + 25, &mask1, 4);
    std::memcpy(page.data() + 29, &mask2, 4);
    setClock(kTradeDate, timeOfDay(15, 10));
    const std::vector<std::int32_t> rows = phases(service.answerBody(page));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows, std::vector<std::int32_t>(rows.size(), 7));
}

// The server keeps its answers, yet the same request asked as the clock moves on gets the
// phase of each moment, and the earlier one again when the clock stands there again.
TEST_F(MarketPhase, KeptAnswersFollowTheClock) {
    QuoteServer server;
    service.install(server);
    const int fd = loopback::connectTo("127.0.0.1", server.start());
    ASSERT_GE(fd, 0);
    const std::pair<int, std::vector<std::int32_t>> steps[] = {{timeOfDay(14, 59), {4, 4, 4, 4}},
                                                               {timeOfDay(15, 3), {5, 6, 6, 5}},
                                                               {timeOfDay(15, 6), {5, 7, 7, 5}},
                                                               {timeOfDay(15, 29), {5, 7, 7, 5}},
                                                               {timeOfDay(15, 31), {5, 5, 5, 5}}};
    for (const auto& [time, expected] : steps) {
        SCOPED_TRACE(time);
        setClock(kTradeDate, time);
        EXPECT_EQ(phases(answerBodyOver(fd, quotesRequest())), expected);
    }
    close(fd);
    server.stop();
}

// The after-hours chart's answer (its offsets are the chart's less the 16-byte answer head):
// a STAR share's trades at the close, each minute from 15:05
// to 15:30 at the day's close, adding up to the after-hours volume its quote tells; a share
// that trades no after hours has none. The clock stands after them.
TEST_F(MarketPhase, AfterHoursTradesAreTheStarSharesTradesAtTheClose) {
    setClock(kTradeDate, timeOfDay(16, 0));
    for (const auto& [setcode, code] : {std::pair<std::int16_t, std::string>{1, "688001"}, {1, "600000"}}) {
        SCOPED_TRACE(code);
        Bytes request(40, 0);
        const std::uint16_t func = 4643;
        std::memcpy(request.data(), &func, 2);
        std::memcpy(request.data() + 2, &setcode, 2);
        std::memcpy(request.data() + 4, code.data(), code.size());
        const Bytes body = service.answerBody(request);
        ASSERT_GE(body.size(), 38u);
        EXPECT_EQ(getU16(body.data()), 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data() + 2), 6), code);
        const std::int16_t n = static_cast<std::int16_t>(getU16(body.data() + 36));
        ASSERT_EQ(body.size(), 38u + 18u * static_cast<std::size_t>(n));
        const SnapshotValues quote = market->snapshot(*market->find(setcode, code));
        std::int64_t hands = 0;
        for (std::int16_t k = 0; k < n; ++k) {
            const std::uint8_t* r = body.data() + 38 + 18 * k;
            std::int32_t second = 0;
            float price = 0;
            std::uint32_t volume = 0;
            std::memcpy(&second, r, 4);
            std::memcpy(&price, r + 4, 4);
            std::memcpy(&volume, r + 8, 4);
            EXPECT_EQ(second, timeOfDay(15, 5 + 5 * k));
            EXPECT_EQ(price, quote.nowP);
            EXPECT_GT(volume, 0u);
            hands += volume;
        }
        EXPECT_EQ(n, code == "688001" ? 6 : 0);
        EXPECT_EQ(hands * 100, std::int64_t(quote.fphvol));
    }
}

TEST(MarketClock, ASetClockRunsOnFromItsTime) {
    const MarketClock clock = MarketClock::runningFrom({kTradeDate, timeOfDay(15, 10)});
    const MarketClock::Reading now = clock.now();
    EXPECT_EQ(now.date, kTradeDate);
    EXPECT_GE(now.secondsOfDay, timeOfDay(15, 10));
    EXPECT_LT(now.secondsOfDay, timeOfDay(15, 11));
    // Past midnight it reads the next day.
    const MarketClock::Reading late = MarketClock::runningFrom({20241231, 24 * 3600 - 1 + 2}).now();
    EXPECT_EQ(late.date, 20250101);
    EXPECT_GE(late.secondsOfDay, 1);
}

TEST(MarketClock, TimesOfDayAreReadWholeOrRefused) {
    const std::pair<const char*, std::optional<int>> cases[] = {{"15:10", timeOfDay(15, 10)},
                                                                {"09:05:30", timeOfDay(9, 5) + 30},
                                                                {"00:00", 0},
                                                                {"23:59:59", 24 * 3600 - 1},
                                                                {"24:00", std::nullopt},
                                                                {"15:60", std::nullopt},
                                                                {"9:05", std::nullopt},
                                                                {"15", std::nullopt},
                                                                {"15:10:", std::nullopt},
                                                                {"15:10:00:00", std::nullopt},
                                                                {"", std::nullopt},
                                                                {"ab:cd", std::nullopt},
                                                                {"15:1x", std::nullopt},
                                                                {"-1:00", std::nullopt}};
    for (const auto& [text, seconds] : cases) EXPECT_EQ(MarketClock::secondsOfDay(text), seconds) << text;
}

}  // namespace
