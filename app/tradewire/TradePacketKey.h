#pragma once
// The 24-byte key of the trade packets. It is derived from a key text: the fixed text of
// the settings until a session key has been agreed, then the session key text. The owner
// (the data hub) keeps one and lends it to the connection and the request builders.
// Move-only; it wipes itself when destroyed or replaced.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace etrade {

class TradePacketKey {
public:
    static constexpr std::size_t kSize = 24;
    using Block = std::array<std::uint8_t, kSize>;

    // Part of the derivation: the block the key text is folded into, and the key under
    // which the folded block is enciphered.
    static constexpr Block kStartBlock = {0x60, 0x31, 0x12, 0x32, 0x36, 0xBD, 0xAA, 0xCB, 0xEB, 0xBF, 0xDC, 0x01,
                                          0x80, 0x10, 0x32, 0x10, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};

    // The key of the empty key text.
    TradePacketKey();
    explicit TradePacketKey(const Block& bytes) : bytes_(bytes) {}
    TradePacketKey(TradePacketKey&& other) noexcept;
    TradePacketKey& operator=(TradePacketKey&& other) noexcept;
    TradePacketKey(const TradePacketKey&) = delete;
    TradePacketKey& operator=(const TradePacketKey&) = delete;
    ~TradePacketKey();

    // Derives the key from a text; the text ends at its first zero byte, as a C string would.
    static TradePacketKey makeKeyFromString(std::string_view keyText);

    // The derivation over a writable copy of the text: the text's characters are folded,
    // 24 at a time and only their low seven bits, into the start block, which is enciphered
    // under its own schedules after each fold (at least once). Each consumed character of
    // the copy is overwritten with zero.
    static void derive3DesKey(std::span<char> keyText, Block& out);

    const Block& bytes() const { return bytes_; }

private:
    Block bytes_{};
};

}  // namespace etrade
