#pragma once
// Layout checks of the quote records that the maintained-data services take from peers: a
// record is used only when its length agrees with the counts in its head (counts read as
// signed bytes and never negative), so that every later read stays inside it. Stateless.

#include <cstdint>
#include <span>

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
