/*
 * Builds and reads the fixed head of a trade packet. The writers append their fields strictly in
 * wire order, and read picks them up again at the same offsets.
 */
#include "tradewire/TradeExtendHead.h"

namespace etrade {

std::uint64_t TradeExtendHead::makedword(std::int16_t reqIndex, std::int16_t winIndex) {
    // Each index passes through its unsigned type first, or a negative request index would spread
    // its sign over the window half. Window 2 and request 98 give 0x00020062.
    const std::uint32_t key =
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(winIndex)) << 16) | static_cast<std::uint16_t>(reqIndex);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(key)));
}

void TradeExtendHead::appendRequestHead(platform::Bytes& packet, std::uint64_t sessionID, std::uint64_t transkey) {
    platform::ByteWriter w(packet);
    static constexpr std::uint8_t kLead[] = {0x00, 0x01, 0x01, 0x01, 0x00};
    w.bytes(std::span<const std::uint8_t>(kLead));
    w.u32le(static_cast<std::uint32_t>(transkey));
    w.u64le(sessionID);
    w.bytes(std::string_view("|\r\n"));
}

void TradeExtendHead::appendAnswerHead(platform::Bytes& packet, std::uint64_t sessionID, std::uint32_t transkey,
                                       std::uint8_t compressed, std::uint8_t encrypted) {
    platform::ByteWriter w(packet);
    w.u8(0x00);
    w.u8(0x01);
    w.u8(compressed);
    w.u8(encrypted);
    w.u8(0x00);
    w.u32le(transkey);
    w.u64le(sessionID);
    w.bytes(std::string_view("|\r\n"));
}

TradeExtendHead::Fields TradeExtendHead::read(std::span<const std::uint8_t> packet) {
    Fields f;
    auto le = [&](std::size_t at, std::size_t n) {
        std::uint64_t v = 0;
        // The byte is widened before the shift, which reaches 56 bits for the session id.
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(packet[at + i]) << (8 * i);
        return v;
    };
    // Each field is checked against the packet size by itself: a 12-byte packet yields both flags
    // and the key, but no session id.
    if (packet.size() > 2) f.compressed = packet[2];
    if (packet.size() > 3) f.encrypted = packet[3];
    if (packet.size() >= kKeyOffset + 4) f.transkey = static_cast<std::uint32_t>(le(kKeyOffset, 4));
    if (packet.size() >= kSessionOffset + 8) {
        f.sessionID = le(kSessionOffset, 8);
        f.hasSession = true;
    }
    return f;
}

}  // namespace etrade
