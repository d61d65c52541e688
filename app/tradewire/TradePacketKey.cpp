/*
 * Derives, holds and moves the packet key. Every derivation ends in derive3DesKey, which folds the
 * text into a block and enciphers that block with the trade cipher itself. Moving a key wipes the
 * source, so only one object holds it afterwards.
 */
#include "tradewire/TradePacketKey.h"

#include "tradewire/TradeCipher.h"
#include "foundation/Secret.h"

#include <algorithm>
#include <vector>

namespace etrade {

TradePacketKey::TradePacketKey() {
    // Gives the empty span a valid address; the character itself is not read.
    char none = 0;
    derive3DesKey(std::span<char>(&none, 0), bytes_);
}

TradePacketKey::TradePacketKey(TradePacketKey&& other) noexcept : bytes_(other.bytes_) {
    platform::secureWipe(other.bytes_.data(), kSize);
}

TradePacketKey& TradePacketKey::operator=(TradePacketKey&& other) noexcept {
    // Without this test a self-move would wipe the key it should keep.
    if (this != &other) {
        bytes_ = other.bytes_;
        platform::secureWipe(other.bytes_.data(), kSize);
    }
    return *this;
}

TradePacketKey::~TradePacketKey() { platform::secureWipe(bytes_.data(), kSize); }

TradePacketKey TradePacketKey::makeKeyFromString(std::string_view keyText) {
    const std::size_t end = std::min(keyText.find('\0'), keyText.size());
    std::vector<char> copy(keyText.begin(), keyText.begin() + static_cast<std::ptrdiff_t>(end));
    TradePacketKey key;
    derive3DesKey(copy, key.bytes_);
    platform::secureWipe(copy.data(), copy.size());
    return key;
}

void TradePacketKey::derive3DesKey(std::span<char> keyText, Block& out) {
    Block block = kStartBlock;
    TripleDesSchedule schedule;
    schedule3DesKey(kStartBlock.data(), kTradeEncipher, schedule);
    std::size_t at = 0;
    // The body runs once even for an empty text. 30 characters take two rounds, the second folding
    // the last six into bytes 0..5 of the enciphered block.
    do {
        for (std::size_t i = 0; i < kSize && at < keyText.size(); ++i, ++at) {
            block[i] ^= static_cast<std::uint8_t>(static_cast<unsigned char>(keyText[at]) & 0x7F);
            keyText[at] = 0;
        }
        des3Crypt24(schedule, block.data(), block.data());
    } while (at < keyText.size());
    out = block;
    platform::secureWipe(block.data(), kSize);
}

}  // namespace etrade
