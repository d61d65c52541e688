// The market service's answers stay within what an answer head can announce, and requests
// that are short or hold nonsense get an answer rather than a crash.
#include "quoteserver/MarketService.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace quoteserver;

// Fields go in as four bytes wherever four fit, so a 16-bit field also zeroes the two bytes after
// it: list offsets in ascending order, as {21, 60000} clears 23 and 24 before {23, 1} fills them.
// The size must be at least 2, for the function number.
Bytes request(std::uint16_t func, std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields,
              std::size_t size) {
    Bytes b(size, 0);
    std::memcpy(b.data(), &func, 2);
    // Near the end only the value's low two bytes are copied: {2, 5000} in a 4-byte request fills
    // bytes 2 and 3. An offset past size - 2 would write outside the buffer.
    for (auto [offset, value] : fields) std::memcpy(b.data() + offset, &value, offset + 4 <= size ? 4 : 2);
    return b;
}

// The slots all name the same share, so the request's length grows with n alone: 3000 slots make
// 24 + 72000 bytes. The count is 16 bits wide, which limits n to 65535.
Bytes combSlots(std::size_t n) {
    Bytes b = request(4651, {{2, 0xFFFFFFFFu}, {6, 0x04005807u}}, 24 + 24 * n);
    const auto count = static_cast<std::uint16_t>(n);
    std::memcpy(b.data() + 22, &count, 2);
    for (std::size_t i = 0; i < n; ++i) {
        // The market is two bytes, low one first; the high one stays zero from the fill.
        b[24 + 24 * i] = 1;
        std::memcpy(b.data() + 26 + 24 * i, "600000", 6);
    }
    return b;
}

// GoogleTest builds the fixture anew for each test, so no test sees values made by another.
class MarketServiceLimits : public ::testing::Test {
protected:
    MarketService service{std::make_shared<const MarketData>(20240412)};
};

TEST_F(MarketServiceLimits, LargeRequestsAreCutToOneAnswer) {
    Bytes status(4, 0);
    const std::uint16_t items = 3000;
    const std::uint16_t func = 4603;
    std::memcpy(status.data(), &func, 2);
    std::memcpy(status.data() + 2, &items, 2);
    // Seven bytes an item, the market as the character '1' and not the number 1: 21004 bytes in
    // all.
    for (int i = 0; i < items; ++i) status.insert(status.end(), {'1', '6', '0', '0', '0', '0', '0'});
    Bytes pick = request(4616, {{2, 5000}}, 4);
    pick.push_back('Z');
    const Bytes requests[] = {
        request(4652, {{2, 10}, {15, 14}, {21, 60000}, {23, 1}, {25, 0xFFFFFFFFu}, {29, 0xFFFFFFFFu}}, 45),
        combSlots(3000),
        status,
        request(4210, {{2, 1}, {6, 60000}}, 8),
        pick,
        request(4630, {{7, 30000}}, 74),
    };
    for (const Bytes& r : requests) {
        const Bytes body = service.answerBody(r);
        EXPECT_LE(body.size(), MarketService::kMaxBody) << getU16(r.data());
        // An empty body would meet the upper bound too, so the answer must also hold something.
        EXPECT_GT(body.size(), 2u) << getU16(r.data());
    }
}

TEST_F(MarketServiceLimits, ShortAndOddRequestsAreAnswered) {
    for (std::uint16_t func : {4200, 4600, 4210, 4622, 4652, 4651, 4603, 4617, 4211, 4212, 4630, 4616, 4643, 1234}) {
        for (std::size_t size : {0, 1, 2, 3, 7, 30, 104}) {
            // Filling with 0xFF makes every count and offset read as 65535 or -1. Sizes 0 and 1
            // have no room for a function number.
            Bytes r(size, 0xFF);
            if (size >= 2) std::memcpy(r.data(), &func, 2);
            EXPECT_NO_THROW(service.answerBody(r)) << func << " " << size;
        }
    }
    // A market and code that do not exist.
    Bytes comb = request(4617, {{18, 0x6F}}, 34);
    std::memcpy(comb.data() + 4, "ZZZZZZ", 6);
    const Bytes body = service.answerBody(comb);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body, (Bytes{0, 0, 0, 0}));
}

TEST_F(MarketServiceLimits, TheMarketIsTheSameEveryTime) {
    const MarketData again(20240412);
    const Security& s = *again.find(0, "300001");
    // Two markets built separately from one date must agree exactly, so no tolerance is given.
    EXPECT_EQ(again.snapshot(s).nowP, service.market().snapshot(*service.market().find(0, "300001")).nowP);
    EXPECT_EQ(again.tradeDate(), 20240412);
    EXPECT_EQ(MarketData(20240413).tradeDate(), 20240412) << "a Saturday falls back to the Friday";
    EXPECT_GE(again.securities(0).size(), 200u);
    EXPECT_GE(again.securities(1).size(), 200u);
}

// Values are made once per security and period and answered from then on: every answer of
// a market that has served many requests, larger ones first, equals a fresh market's.
TEST_F(MarketServiceLimits, AnswersFromMadeValuesEqualFreshOnes) {
    auto comb = [](const char* code, std::uint16_t setcode, std::uint16_t period, std::uint16_t count) {
        Bytes b = request(4617, {}, 30);
        std::memcpy(b.data() + 2, &setcode, 2);
        std::memcpy(b.data() + 4, code, 6);
        std::memcpy(b.data() + 10, &period, 2);
        const std::uint16_t one = 1;
        std::memcpy(b.data() + 12, &one, 2);
        std::memcpy(b.data() + 16, &count, 2);
        const std::uint32_t flags = 0x0F;
        std::memcpy(b.data() + 18, &flags, 4);
        const std::uint16_t ticks = 50;
        std::memcpy(b.data() + 24, &ticks, 2);
        return b;
    };
    std::vector<Bytes> requests = {request(4652, {{2, 6}, {19, 0}, {23, 80}}, 45), combSlots(5)};
    // 800 comes before 50, so the shorter answer is asked for once the longer one's values exist.
    for (std::uint16_t period : {0, 4, 6})
        for (std::uint16_t count : {800, 50}) requests.push_back(comb("688001", 1, period, count));
    requests.push_back(comb("300001", 0, 4, 300));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        // Built inside the loop, so it has served nothing before, while the fixture's service
        // carries over from request to request.
        const MarketService fresh(std::make_shared<const MarketData>(20240412));
        EXPECT_EQ(service.answerBody(requests[i]), fresh.answerBody(requests[i]));
    }
}

}  // namespace
