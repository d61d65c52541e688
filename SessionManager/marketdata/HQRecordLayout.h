#pragma once
// Layout checks of the quote records that the maintained-data services take from peers: a
// record is used only when its length agrees with the counts in its head (counts read as
// signed bytes and never negative), so that every later read stays inside it. Stateless.

#include <cstddef>
#include <cstdint>
#include <span>

// Sizes within the quote records that several services build, merge and take apart.
namespace hqlayout {

// A security's code field in requests and records: 21 characters and the terminator.
constexpr size_t kCodeWidth = 22;
// The head of a 4653 minute chart and of a 4655 tick list, before their rows.
constexpr size_t kChartHead = 35;
constexpr size_t kTickHead = 39;
// One row of either.
constexpr size_t kRow = 18;

}  // namespace hqlayout

// The answer of a quote function fits its head: 4650 quote, 4651 masked quote, 4653 minute
// chart, 4654 K-line, 4655 tick list, 4680 snapshot; any other function is accepted.
bool HQAnswerLengthOk(int nFuncID, std::span<const uint8_t> answer);

// A snapshot record of a 111 push (or the "SetPushHQ" option) holds its head and the book
// levels byte 24 counts: at least 99 + 20 x levels bytes.
bool HQSnapshotRecordOk(std::span<const uint8_t> record);

// An order-queue record of a 112 push holds at least the head the services read (40 bytes).
bool HQQueueRecordOk(std::span<const uint8_t> record);

// The first block of a push body (16-bit length, then that many bytes); empty when the body
// holds no whole block.
std::span<const uint8_t> HQFirstPushBlock(std::span<const uint8_t> body);
