#pragma once
// The trade packets' cipher: three DES key schedules run over 24-byte groups, with the
// middle words of the three 8-byte blocks exchanged between the stages, so that a group is
// one 192-bit block (a change anywhere in it changes all three enciphered blocks).

#include "clib/DesCore.h"

#include <cstddef>
#include <cstdint>

namespace etrade {

class TradePacketKey;

enum TradeCipherDirection { kTradeEncipher = 0, kTradeDecipher = 1 };

inline constexpr std::size_t kTradeGroupSize = 24;

// The three schedules of one direction; wiped when destroyed.
struct TripleDesSchedule {
    DesSchedule first{};
    DesSchedule second{};
    DesSchedule third{};

    TripleDesSchedule() = default;
    TripleDesSchedule(const TripleDesSchedule&) = delete;
    TripleDesSchedule& operator=(const TripleDesSchedule&) = delete;
    ~TripleDesSchedule();
};

// Enciphering: E(k0..7), D(k8..15), E(k16..23); deciphering: D(k16..23), E(k8..15), D(k0..7).
void schedule3DesKey(const std::uint8_t key[24], int direction, TripleDesSchedule& out);

// One 24-byte group through the schedules; in and out may be the same.
void des3Crypt24(const TripleDesSchedule& schedule, const std::uint8_t in[24], std::uint8_t out[24]);

// Runs every whole 24-byte group of the buffer in place; a trailing part shorter than a
// group is left as it is (callers always pass multiples of 24).
void des3Buffer(const TradePacketKey& key, int direction, std::uint8_t* buffer, std::size_t length);
void encrypt3DesBuffer(const TradePacketKey& key, std::uint8_t* buffer, std::size_t length);
void decrypt3DesBuffer(const TradePacketKey& key, std::uint8_t* buffer, std::size_t length);

// n rounded up to a multiple of 24.
constexpr std::size_t roundUpToGroup(std::size_t n) {
    return (n + kTradeGroupSize - 1) / kTradeGroupSize * kTradeGroupSize;
}

}  // namespace etrade
