// Kept answers: a repeated request is answered from what was made the first time, with the
// head of the request at hand, and no more than the capacity is kept.
#include "QuoteTestSupport.h"
#include "loopbackio/LoopbackIo.h"
#include "quoteserver/AnswerCache.h"

#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace quoteserver;
using quoteserver::test::askOver;

Bytes cacheKey(std::uint8_t b) { return Bytes(3, b); }

AnswerPayload madePayload(std::uint8_t b) { return {Bytes(5, b), 5, false}; }

TEST(AnswerCache, MakesEachRequestOnceAndForgetsTheOldestPastCapacity) {
    AnswerCache cache(2);
    int calls = 0;
    auto get = [&](std::uint8_t b) {
        return cache.get(cacheKey(b), [&] {
            ++calls;
            return madePayload(b);
        });
    };
    const auto first = get(1);
    EXPECT_EQ(get(1), first);  // the same payload, not a new one
    EXPECT_EQ(calls, 1);
    get(2);
    get(3);  // 1 goes
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(calls, 3);
    get(3);
    get(2);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(get(1)->bytes, madePayload(1).bytes);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(cache.made(), 4u);
}

TEST(AnswerCache, ZeroCapacityKeepsNothing) {
    AnswerCache cache(0);
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        cache.get(cacheKey(7), [&] {
            ++calls;
            return madePayload(7);
        });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(cache.size(), 0u);
}

// A list page request: 50 rows of domain 6 sorted by column 14, largest first, every field.
Bytes cachedPageRequest() {
    Bytes b(45, 0);
    const std::uint16_t u16[][2] = {{0, 4652}, {2, 6}, {15, 14}, {21, 50}, {23, 1}};
    for (const auto& f : u16) std::memcpy(b.data() + f[0], &f[1], 2);
    const std::uint32_t mask = 0xFFFFFFFFu;
    std::memcpy(b.data() + 25, &mask, 4);
    std::memcpy(b.data() + 29, &mask, 4);
    return b;
}

// Over the connection: the same list page asked by two windows, twice each, comes back with
// each request's own indexes and the payload a fresh service makes.
TEST(AnswerCache, RepeatedPageCarriesEachRequestsIndexes) {
    const auto market = std::make_shared<const MarketData>(20240412);
    QuoteServer server;
    MarketService(market).install(server);
    const int fd = loopback::connectTo("127.0.0.1", server.start());
    ASSERT_GE(fd, 0);
    const Bytes body = cachedPageRequest();
    QuoteRequest expected;
    expected.body = body;
    const Bytes fresh = answerFor(expected, MarketService(market).answerBody(body), true);
    for (int round = 0; round < 2; ++round) {
        for (std::int16_t win : {3, 9}) {
            const auto reqIndex = static_cast<std::int16_t>(round * 10 + win);
            const Bytes answer = askOver(fd, encodeRequest(win, reqIndex, body));
            ASSERT_EQ(answer.size(), fresh.size()) << round << " " << win;
            EXPECT_TRUE(std::equal(answer.begin(), answer.begin() + 5, fresh.begin()));
            EXPECT_EQ(static_cast<std::int16_t>(getU16(answer.data() + 5)), win);
            EXPECT_EQ(static_cast<std::int16_t>(getU16(answer.data() + 7)), reqIndex);
            EXPECT_TRUE(std::equal(answer.begin() + 9, answer.end(), fresh.begin() + 9)) << round << " " << win;
        }
    }
    close(fd);
    server.stop();
}

}  // namespace
