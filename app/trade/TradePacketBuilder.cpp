/*
 * Appends the request head and the enciphered text to the caller's packet through the wire codec,
 * noting client activity on the way.
 */
#include "trade/TradePacketBuilder.h"

#include "records/ClientInfo.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"

namespace etrade {

void TradePacketBuilder::setExtendHead(platform::Bytes& packet, std::uint64_t sessionID, std::uint64_t transkey,
                                       ClientInfo* client) {
    // Just the low 16 bits are tested, so a transkey of 0x50000 counts as a heartbeat although
    // higher bits are set. A null client skips the note, and the head is still appended.
    if ((transkey & 0xFFFF) != 0 && client != nullptr) client->jyhasoper();
    TradeExtendHead::appendRequestHead(packet, sessionID, transkey);
}

std::uint64_t TradePacketBuilder::makedword(std::int16_t reqIndex, std::int16_t winIndex) {
    return TradeExtendHead::makedword(reqIndex, winIndex);
}

void TradePacketBuilder::appendText(platform::Bytes& packet, std::string_view text, const TradePacketKey& key) {
    TradeBodyCodec::appendEncipheredText(packet, text, key);
}

}  // namespace etrade
