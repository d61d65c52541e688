#pragma once
// The 20-byte head in front of every trade packet, request and answer alike:
//   0..4   request: 00 01 01 01 00; answer: byte 2 compressed flag, byte 3 enciphered flag
//   5..8   transaction key, little-endian: request index (low 16 bits), window index (high)
//   9..16  session id, little-endian
//   17..19 "|" CR LF

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace etrade {

class TradeExtendHead {
public:
    static constexpr std::size_t kSize = 20;
    static constexpr std::size_t kKeyOffset = 5;
    static constexpr std::size_t kSessionOffset = 9;

    // The transaction key: window index in the high 16 bits, request index in the low 16,
    // the 32-bit result widened with its sign.
    static std::uint64_t makedword(std::int16_t reqIndex, std::int16_t winIndex);
    static std::int16_t requestIndex(std::uint32_t transkey) { return static_cast<std::int16_t>(transkey & 0xFFFF); }
    static std::int16_t windowIndex(std::uint32_t transkey) { return static_cast<std::int16_t>(transkey >> 16); }

    // Appends a request head (only the low 32 bits of the key travel).
    static void appendRequestHead(platform::Bytes& packet, std::uint64_t sessionID, std::uint64_t transkey);
    // Appends an answer head with the two flags.
    static void appendAnswerHead(platform::Bytes& packet, std::uint64_t sessionID, std::uint32_t transkey,
                                 std::uint8_t compressed, std::uint8_t encrypted);

    // What a packet's head says; fields that lie beyond the packet read as 0 and
    // `hasSession` tells whether the session id was there.
    struct Fields {
        std::uint8_t compressed = 0;
        std::uint8_t encrypted = 0;
        std::uint32_t transkey = 0;
        std::uint64_t sessionID = 0;
        bool hasSession = false;
    };
    static Fields read(std::span<const std::uint8_t> packet);
};

}  // namespace etrade
