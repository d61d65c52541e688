#include "quote/QuoteAnswerAssembler.h"

#include "quoteserver/QuoteFrame.h"

#include <gtest/gtest.h>

using etrade::Bytes;
using etrade::QuoteAnswerAssembler;
using Status = QuoteAnswerAssembler::Status;

namespace {

Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return b;
}

}  // namespace

TEST(QuoteAnswerAssembler, EverySplitGivesOneAnswerAtTheLastByte) {
    for (bool compress : {false, true}) {
        Bytes raw = pattern(60);
        Bytes answer = quoteserver::encodeAnswer(3, 8, 4617, raw, compress);
        Bytes expected = compress
            ? quoteserver::encodeAnswerHead({0x10, 3, 8, 4617, static_cast<std::uint16_t>(answer.size() - 16), 60})
            : answer;
        if (compress) expected.insert(expected.end(), raw.begin(), raw.end());
        for (std::size_t a = 0; a <= answer.size(); ++a) {
            for (std::size_t b = a; b <= answer.size(); b += 7) {
                QuoteAnswerAssembler asm_;
                auto r1 = asm_.feed(answer.data(), a);
                auto r2 = asm_.feed(answer.data() + a, b - a);
                auto r3 = asm_.feed(answer.data() + b, answer.size() - b);
                int completes =
                    (r1.status == Status::Complete) + (r2.status == Status::Complete) + (r3.status == Status::Complete);
                ASSERT_EQ(completes, 1) << a << "/" << b;
                const auto& done = r3.status == Status::Complete ? r3 : r2.status == Status::Complete ? r2 : r1;
                // Complete exactly when the last byte came in.
                bool lastInR3 = b < answer.size();
                bool lastInR2 = !lastInR3 && a < answer.size();
                EXPECT_EQ(done.status, Status::Complete);
                EXPECT_TRUE(lastInR3 ? &done == &r3 : lastInR2 ? &done == &r2 : &done == &r1) << a << "/" << b;
                EXPECT_EQ(done.readData, expected);
                EXPECT_EQ(done.winIndex, 3);
                EXPECT_EQ(done.reqIndex, 8);
                EXPECT_EQ(done.funcCode, 4617);
                EXPECT_TRUE(asm_.empty());
            }
        }
    }
}

TEST(QuoteAnswerAssembler, RecycledBufferTakesTheNextAnswerAndNeverAPartOne) {
    const Bytes first = quoteserver::encodeAnswer(1, 1, 4617, pattern(200), false);
    const Bytes second = quoteserver::encodeAnswer(1, 2, 4617, pattern(90), false);
    QuoteAnswerAssembler asm_;
    auto r = asm_.feed(first);
    ASSERT_EQ(r.status, Status::Complete);
    const std::uint8_t* buffer = r.readData.data();
    asm_.recycle(std::move(r.readData));
    auto next = asm_.feed(second);
    ASSERT_EQ(next.status, Status::Complete);
    EXPECT_EQ(next.readData, second);
    EXPECT_EQ(next.readData.data(), buffer) << "the recycled buffer took the answer";

    // Half an answer is buffered: a buffer handed back now must not replace it.
    asm_.feed(first.data(), 30);
    asm_.recycle(std::move(next.readData));
    auto rest = asm_.feed(first.data() + 30, first.size() - 30);
    ASSERT_EQ(rest.status, Status::Complete);
    EXPECT_EQ(rest.readData, first);

    // An oversized buffer is not kept.
    asm_.recycle(Bytes(QuoteAnswerAssembler::kKeptCapacity + 1));
    EXPECT_EQ(asm_.buffered(), 0u);
    auto after = asm_.feed(second);
    EXPECT_LE(after.readData.capacity(), QuoteAnswerAssembler::kKeptCapacity);
}

TEST(QuoteAnswerAssembler, HeadOnlyAnswerAndShortHead) {
    QuoteAnswerAssembler a;
    Bytes answer = quoteserver::encodeAnswer(1, 2, 4600, {});
    EXPECT_EQ(a.feed(answer.data(), 9).status, Status::Incomplete);
    EXPECT_EQ(a.feed(answer.data() + 9, 6).status, Status::Incomplete);  // 15 bytes: not yet
    auto r = a.feed(answer.data() + 15, 1);
    EXPECT_EQ(r.status, Status::Complete);
    EXPECT_EQ(r.readData.size(), 16u);
}

TEST(QuoteAnswerAssembler, ImpossibleLengths) {
    struct Case {
        std::uint8_t flags;
        int bodyLength;  // -1: the body's own size
        std::uint16_t rawLength;
        Bytes body;
        Status status;
    } cases[] = {
        {0x00, 0x8000, 0, {}, Status::Dropped},  // body length read as negative
        {0x00, 0xffff, 0, {}, Status::Dropped},
        {0x10, -1, 0x8000, quoteserver::deflateBytes({1, 2}), Status::Failed},  // raw length negative
        {0x10, -1, 100, Bytes(20, 0x5a), Status::Failed},  // not a zlib stream
        {0x10, 0, 0, {}, Status::Failed},  // empty compressed body
        {0x10, 0, 10, {}, Status::Failed},
    };
    for (const auto& c : cases) {
        auto bodyLength = static_cast<std::uint16_t>(c.bodyLength < 0 ? c.body.size() : c.bodyLength);
        Bytes answer = quoteserver::encodeAnswerHead({c.flags, 1, 1, 4600, bodyLength, c.rawLength});
        answer.insert(answer.end(), c.body.begin(), c.body.end());
        QuoteAnswerAssembler a;
        auto r = a.feed(answer);
        EXPECT_EQ(r.status, c.status) << int(c.flags) << " " << c.bodyLength << " " << c.rawLength;
        EXPECT_TRUE(r.readData.empty());
        EXPECT_TRUE(a.empty());
    }
}

TEST(QuoteAnswerAssembler, InflationShorterOrLongerThanAnnounced) {
    Bytes raw = pattern(50);
    Bytes packed = quoteserver::deflateBytes(raw);
    for (std::uint16_t announced : {49, 51}) {
        Bytes answer =
            quoteserver::encodeAnswerHead({0x10, 1, 1, 4600, static_cast<std::uint16_t>(packed.size()), announced});
        answer.insert(answer.end(), packed.begin(), packed.end());
        QuoteAnswerAssembler a;
        EXPECT_EQ(a.feed(answer).status, Status::Failed) << announced;
    }
}
