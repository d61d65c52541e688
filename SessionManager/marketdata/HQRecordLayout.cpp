/*
 * Checks that a quote record's length agrees with the counts stored inside it, so that readers can
 * rely on its layout. HQAnswerLengthOk picks the rule by function number, and the helpers compute
 * the expected length from count bytes in the head. Counts are widened to 64 bits before they are
 * multiplied, so the sums cannot overflow.
 */
#include "marketdata/HQRecordLayout.h"

#include "foundation/Bytes.h"

#include <bit>

namespace {

constexpr int64_t kQuoteHead = 96;
constexpr int64_t kSnapshotHead = 99;
constexpr int64_t kBookLevel = 20;

int64_t SignedByte(const platform::ByteReader& r, size_t offset) { return r.at<int8_t>(offset); }

bool QuoteAnswerOk(const platform::ByteReader& r) {
  if (r.size() < kQuoteHead) return false;
  int64_t counts[6];
  for (size_t i = 0; i < 6; ++i) {
    counts[i] = SignedByte(r, i);
    if (counts[i] < 0) return false;
  }
  // Counts of 1, 0, 0, 0, 0 and 5 require 96 + 120 + 5 * 20 = 316 bytes exactly.
  const int64_t want = kQuoteHead + 120 * counts[0] + 80 * counts[1] + 240 * (counts[2] + counts[3] + counts[4]) +
      kBookLevel * counts[5];
  return static_cast<int64_t>(r.size()) == want;
}

bool MaskedQuoteOk(const platform::ByteReader& r) {
  if (r.size() < 26) return false;
  const int64_t bits = std::popcount(r.at<uint32_t>(0)) + std::popcount(r.at<uint32_t>(4));
  // Every bit set in the two masks adds 4 bytes: 3 bits need at least 106. Longer answers pass.
  return 94 + 4 * bits <= static_cast<int64_t>(r.size());
}

// A head of the given size whose rows are counted by the 16-bit value at countAt, with a
// number of 120-byte attach blocks at attachAt.
bool RowsOk(const platform::ByteReader& r, int64_t minimum, int64_t head, size_t attachAt, size_t countAt,
            int64_t row) {
  // The minimums passed in equal the head plus one row, for 4653 35 + 18 = 53, so an answer with
  // no rows and no attach blocks is refused.
  if (static_cast<int64_t>(r.size()) < minimum) return false;
  const int64_t attach = SignedByte(r, attachAt);
  const int64_t count = r.at<uint16_t>(countAt);
  if (attach < 0) return false;
  return static_cast<int64_t>(r.size()) == head + 120 * attach + row * count;
}

// Gives -1 for a negative level count; 10 levels make 99 + 200 = 299 bytes.
int64_t SnapshotLength(const platform::ByteReader& r) {
  const int64_t levels = SignedByte(r, 24);
  return levels < 0 ? -1 : kSnapshotHead + kBookLevel * levels;
}

}  // namespace

bool HQAnswerLengthOk(int nFuncID, std::span<const uint8_t> answer) {
  const platform::ByteReader r(answer);
  switch (nFuncID) {
  case 4650: return QuoteAnswerOk(r);
  case 4651: return MaskedQuoteOk(r);
  case 4653: return RowsOk(r, 53, 35, 28, 33, 18);
  case 4654: return RowsOk(r, 69, 33, 26, 27, 36);
  case 4655: return RowsOk(r, 57, 39, 28, 29, 18);
  case 4680: return r.size() >= 35 && SnapshotLength(r) == static_cast<int64_t>(r.size());
  // Functions without a rule here are accepted at any length.
  default: return true;
  }
}

bool HQSnapshotRecordOk(std::span<const uint8_t> record) {
  const platform::ByteReader r(record);
  const int64_t want = SnapshotLength(r);
  // Unlike the 4680 answer, a pushed record may be longer than its levels require.
  return r.size() >= kSnapshotHead && want >= 0 && static_cast<int64_t>(r.size()) >= want;
}

bool HQQueueRecordOk(std::span<const uint8_t> record) { return record.size() >= 40; }

// The body starts with a 16-bit length, followed by that many bytes. A length beyond the end gives
// an empty span, the same as a block of length zero. The result points into body.
std::span<const uint8_t> HQFirstPushBlock(std::span<const uint8_t> body) {
  platform::ByteReader r(body);
  const uint16_t n = r.u16le();
  const std::span<const uint8_t> block = r.take(n);
  return r.ok() ? block : std::span<const uint8_t>{};
}
