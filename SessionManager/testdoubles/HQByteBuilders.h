#pragma once
// Builds the quote records of the maintained-data services byte by byte, in their wire
// layout: the quote answer (head, descriptor, sections, book levels), the snapshot record of
// answers and 111 pushes, the minute chart, the tick list, the K-line, the masked quote, the
// attach block, the order-queue record of 112 pushes, a push body around a record, and the
// requests the services keep. Test and seed code only; every field not named stays 0.

#include "foundation/Bytes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hqbytes {

using platform::Bytes;

struct Descriptor {
  uint16_t market = 1;
  std::string code = "600000";
  float unitFactor = 100.0f;
  uint8_t unitFlag = 0;
  uint8_t index = 0;
  uint8_t status = 0;
};

struct QuoteSection {
  uint32_t date = 20261211;
  uint32_t time = 100000;
  uint32_t itemNo = 0;
  float prevClose = 10.0f;
  float open = 10.0f;
  float high = 10.0f;
  float low = 10.0f;
  float last = 10.0f;
  uint32_t value32 = 0;  // copied into the minute chart's last point
  uint32_t volume = 0;  // lots
  float amount = 0.0f;
  uint8_t direction = 0;
  uint32_t oddLot = 0;  // shares
  uint32_t value66 = 0;
  uint32_t openInterest = 0;
  uint32_t trades = 0;
  float average = 0.0f;
  float afterHoursVolume = 0.0f;
};

struct BookLevel {
  float bid = 0.0f;
  uint32_t bidVolume = 0;
  float ask = 0.0f;
  uint32_t askVolume = 0;
};

// The counts of the six section kinds are taken from the vectors and the numbers given.
struct QuoteAnswer {
  Descriptor descriptor;
  std::vector<QuoteSection> quotes{QuoteSection{}};
  int extras = 0;
  int kindC = 0;
  int kindD = 0;
  int levelTwo = 0;
  std::vector<BookLevel> book;
};

struct Snapshot {
  uint16_t market = 1;
  std::string code = "600000";
  uint32_t time = 100000;
  uint32_t itemNo = 0;
  float prevClose = 10.0f;
  float open = 10.0f;
  float high = 10.0f;
  float low = 10.0f;
  float last = 10.0f;
  uint32_t value32 = 0;
  uint32_t volume = 0;
  uint32_t oddLot = 0;
  float amount = 0.0f;
  uint32_t openInterest = 0;
  uint32_t value66 = 0;
  float afterHoursVolume = 0.0f;
  std::vector<BookLevel> book;
};

struct MinutePoint {
  uint16_t minute = 0;
  float price = 0.0f;
  float average = 0.0f;
  uint32_t volume = 0;
  uint32_t value32 = 0;
};

struct TickRow {
  uint32_t seconds = 0;
  float price = 0.0f;
  uint32_t volume = 0;
  int32_t interestChange = 0;
  uint16_t flag = 0;
};

struct Bar {
  uint32_t date = 0;
  float open = 0.0f;
  float high = 0.0f;
  float low = 0.0f;
  float close = 0.0f;
  uint32_t volume = 0;
};

// The quote fields the attach block copies; the rest of the block stays 0.
struct Attach {
  uint8_t index = 0;
  uint32_t date = 0;
  uint32_t time = 0;
};

Bytes DescriptorBytes(const Descriptor& d);  // 88 bytes
Bytes QuoteSectionBytes(const QuoteSection& q);  // 120 bytes
Bytes BookLevelBytes(const BookLevel& l);  // 20 bytes
Bytes QuoteAnswerBytes(const QuoteAnswer& a);  // function 4650
Bytes SnapshotBytes(const Snapshot& s);  // 4680 answers and 111 pushes: 99 + 20 per level
Bytes AttachBytes(const Attach& a);  // 120 bytes
// The answers of 4653, 4654 and 4655 name their stock: market at 0, code at 2 (22 bytes).
// Function 4653; the attach block follows the last point when given.
Bytes MinuteChartBytes(const std::vector<MinutePoint>& points, const Bytes* attach = nullptr, uint16_t market = 1,
                       const std::string& code = "600000");
// Function 4655; date at byte 24 (0: none).
Bytes TickListBytes(const std::vector<TickRow>& rows, const Bytes* attach = nullptr, uint32_t date = 0,
                    uint16_t market = 1, const std::string& code = "600000");
// Function 4654.
Bytes KLineBytes(const std::vector<Bar>& bars, uint16_t market = 1, const std::string& code = "600000");
// Function 4651: one value per set bit, mask 1 from bit 0 upward, then mask 2.
Bytes MaskedQuoteBytes(uint32_t mask1, uint32_t mask2, const std::vector<uint32_t>& values, uint16_t market = 1,
                       const std::string& code = "600000");
// The order-queue record of 112 pushes: market, code, first bid and ask counts at 36 and 38.
Bytes OrderQueueBytes(uint16_t market, const std::string& code, uint16_t buyCount, uint16_t sellCount,
                      size_t length = 40);
// A push body: the record as the first block of a sequence (16-bit length first).
Bytes PushBody(const Bytes& record);

// Requests the services keep: function number at 0, market at 2, code at 4 (22 bytes).
Bytes QuoteRequestBytes(uint16_t market, const std::string& code);  // 4650, 42 bytes
Bytes MinuteChartRequestBytes(uint16_t market, const std::string& code);  // 4653, 40 bytes
// 4655, 46 bytes: startxh at 30, wantnum at 34, has_attachinfo at 36.
Bytes TickRequestBytes(uint16_t market, const std::string& code, uint32_t start, uint16_t wanted, uint8_t attach);
Bytes KLineRequestBytes(uint16_t market, const std::string& code);  // 4654, 48 bytes

// Little-endian field writers over a built record.
void PutU16(Bytes& b, size_t offset, uint16_t v);
void PutU32(Bytes& b, size_t offset, uint32_t v);
void PutF32(Bytes& b, size_t offset, float v);
void PutText(Bytes& b, size_t offset, const std::string& text, size_t width);

// A body as the fake session keeps it: the same bytes in a text.
inline std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The 32-bit value at byte `at` of a body kept as a text; 0 where the body is too short.
inline int32_t I32At(const std::string& b, size_t at) {
  int32_t v = 0;
  if (at <= b.size() && b.size() - at >= sizeof v) std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

}  // namespace hqbytes
