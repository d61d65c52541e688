/*
 * Enciphers and deciphers trade packets in place, one 24-byte group at a time. The buffer
 * functions expand the packet key into three schedules for one direction, and each group then runs
 * through three DES stages with a word exchange between them. Both directions share this path;
 * only the order and direction of the schedules differ.
 */
#include "tradewire/TradeCipher.h"

#include "tradewire/TradePacketKey.h"
#include "foundation/Secret.h"

#include <algorithm>
#include <cstring>

namespace etrade {

TripleDesSchedule::~TripleDesSchedule() { platform::secureWipe(this, sizeof(*this)); }

void schedule3DesKey(const std::uint8_t key[24], int direction, TripleDesSchedule& out) {
    if (direction == kTradeEncipher) {
        DesCore::KeySchedule(key, DesCore::kEncrypt, out.first);
        DesCore::KeySchedule(key + 8, DesCore::kDecrypt, out.second);
        DesCore::KeySchedule(key + 16, DesCore::kEncrypt, out.third);
    } else {
        // Undoes the stages from last to first. The same des3Crypt24 serves both ways because the
        // exchange is its own inverse and stands between the same stages.
        DesCore::KeySchedule(key + 16, DesCore::kDecrypt, out.first);
        DesCore::KeySchedule(key + 8, DesCore::kEncrypt, out.second);
        DesCore::KeySchedule(key, DesCore::kDecrypt, out.third);
    }
}

namespace {

void stage(const DesSchedule& s, std::uint8_t* group) {
    DesCore::Block(s, group, group);
    DesCore::Block(s, group + 8, group + 8);
    DesCore::Block(s, group + 16, group + 16);
}

// Right word of the first block with the left word of the second, and the right word of
// the second with the left word of the third. Its own inverse.
void exchange(std::uint8_t* group) {
    // Bytes 4..7 trade places with 8..11, and 12..15 with 16..19; 0..3 and 20..23 stay.
    std::swap_ranges(group + 4, group + 8, group + 8);
    std::swap_ranges(group + 12, group + 16, group + 16);
}

}  // namespace

void des3Crypt24(const TripleDesSchedule& schedule, const std::uint8_t in[24], std::uint8_t out[24]) {
    if (in != out) std::memmove(out, in, kTradeGroupSize);
    stage(schedule.first, out);
    exchange(out);
    stage(schedule.second, out);
    exchange(out);
    stage(schedule.third, out);
}

void des3Buffer(const TradePacketKey& key, int direction, std::uint8_t* buffer, std::size_t length) {
    if (buffer == nullptr) return;
    TripleDesSchedule schedule;
    schedule3DesKey(key.bytes().data(), direction, schedule);
    // With a length of 50 the groups at 0 and 24 are run, and bytes 48 and 49 keep their values.
    for (std::size_t at = 0; at + kTradeGroupSize <= length; at += kTradeGroupSize)
        des3Crypt24(schedule, buffer + at, buffer + at);
}

void encrypt3DesBuffer(const TradePacketKey& key, std::uint8_t* buffer, std::size_t length) {
    des3Buffer(key, kTradeEncipher, buffer, length);
}

void decrypt3DesBuffer(const TradePacketKey& key, std::uint8_t* buffer, std::size_t length) {
    des3Buffer(key, kTradeDecipher, buffer, length);
}

}  // namespace etrade
