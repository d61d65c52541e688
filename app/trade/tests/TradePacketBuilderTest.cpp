// The request head as the data hub writes it: heartbeats do not count as activity.
#include "trade/TradePacketBuilder.h"

#include "records/ClientInfo.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradePacketKey.h"

#include <gtest/gtest.h>

namespace etrade {
namespace {

TEST(TradePacketBuilder, OnlyRequestsOtherThanHeartbeatsStampTheLastTradeOperation) {
    auto clock = std::make_shared<platform::FixedSystemClock>(std::chrono::system_clock::from_time_t(1700000000));
    ClientInfo client(clock);
    client.m_nlastjyopertime = 0;
    platform::Bytes p;
    // A low word of 0 is the heartbeat: a head is still written, but the stamp stays 0.
    TradePacketBuilder::setExtendHead(p, 5, TradePacketBuilder::makedword(0, 3), &client);
    EXPECT_EQ(client.m_nlastjyopertime, 0);
    TradePacketBuilder::setExtendHead(p, 5, TradePacketBuilder::makedword(1, 3), &client);
    EXPECT_EQ(client.m_nlastjyopertime, 1700000000);
    EXPECT_EQ(p.size(), 2 * TradeExtendHead::kSize);
    // The second head starts at byte 20, behind the heartbeat's. The first argument fills the low
    // word and the second the high word, so makedword(1, 3) gives 0x00030001.
    EXPECT_EQ(TradeExtendHead::read(std::span(p).subspan(20)).transkey, 0x00030001u);

    const TradePacketKey key;
    // The body goes behind both heads, at byte 40. Its 25 characters take 48 bytes there, and
    // deciphering must give back exactly 25.
    TradePacketBuilder::appendText(p, std::string(25, 'F'), key);
    EXPECT_EQ(p.size(), 40u + 48u);
    EXPECT_EQ(TradeBodyCodec::decipherRequestText(std::span(p).subspan(40), key), std::string(25, 'F'));
}

}  // namespace
}  // namespace etrade
