/*
 * Pins the request head byte by byte, checks that reading it returns the same fields, and checks
 * that a reused buffer gives the same frame as a new one.
 */
#include "quoteframing/RequestFrame.h"

#include <gtest/gtest.h>

namespace etrade::quoteframing {
namespace {

TEST(RequestFrame, HeadRoundTripsAndShortHeadsWait) {
    const platform::Bytes body{0x0C, 0x12, 0xAA};
    const platform::Bytes framed = frameRequest(body, 3, -1, 0x0304);
    EXPECT_EQ(framed, (platform::Bytes{0, 0xFF, 0xFF, 0x04, 0x03, 1, 3, 0, 3, 0, 0x0C, 0x12, 0xAA}));

    const auto head = readRequestHead(framed);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->flags, 0);
    EXPECT_EQ(head->winIndex, -1);
    EXPECT_EQ(head->reqIndex, 0x0304);
    EXPECT_EQ(head->constant, 1);
    EXPECT_EQ(head->bodyLength, 3);
    EXPECT_EQ(head->bodyLength2, 3);

    EXPECT_FALSE(readRequestHead(std::span<const std::uint8_t>(framed.data(), kRequestHeadSize - 1)));
}

TEST(RequestFrame, FramingIntoAnUsedBufferLeavesNothingOfItsOldBytes) {
    const platform::Bytes body{0x0C, 0x12, 0xAA};
    // The frame is 10 + 3 = 13 bytes, so the sizes cover an empty buffer, one that must grow, an
    // exact fit and one that must shrink.
    for (std::size_t oldSize : {0, 5, 13, 40}) {
        platform::Bytes buffer(oldSize, 0x77);
        frameRequestInto(buffer, body, 3, -1, 0x0304);
        EXPECT_EQ(buffer, frameRequest(body, 3, -1, 0x0304)) << oldSize;
    }
}

}  // namespace
}  // namespace etrade::quoteframing
