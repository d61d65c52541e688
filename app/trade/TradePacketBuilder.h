#pragma once
// The data hub's side of building a trade request packet: the extended head (which also
// marks the client as active, except for heartbeats) and the enciphered request text.

#include "foundation/Bytes.h"

#include <cstdint>
#include <string_view>

namespace etrade {

class ClientInfo;
class TradePacketKey;

class TradePacketBuilder {
public:
    // Appends the 20-byte head. A request index other than 0 records the time of the last
    // trade operation in `client` (the automatic lock measures idle time from it);
    // heartbeats do not count as activity.
    static void setExtendHead(platform::Bytes& packet, std::uint64_t sessionID, std::uint64_t transkey,
                              ClientInfo* client);
    static std::uint64_t makedword(std::int16_t reqIndex, std::int16_t winIndex);
    // Appends the text padded to whole 24-byte groups and enciphered.
    static void appendText(platform::Bytes& packet, std::string_view text, const TradePacketKey& key);
};

}  // namespace etrade
