/*
 * Builds quote-data messages byte by byte from plain structs, for tests that need exact input.
 * Each builder starts with a zeroed block of fixed size, writes fields at fixed offsets through
 * the Put helpers, and appends variable rows behind it. Bytes no field covers stay zero. The
 * offsets are the format itself, many of them unaligned, so fields go in one at a time rather than
 * as a copied struct. Counts in a head come from the rows passed in and must fit the field's
 * width.
 */
#include "testdoubles/HQByteBuilders.h"

#include <algorithm>
#include <cstring>

namespace hqbytes {

// Stores the low byte first whatever the host's byte order, so 0x1234 becomes 34 12. The buffer
// grows when the field would pass its end.
void PutU16(Bytes& b, size_t offset, uint16_t v) {
  if (b.size() < offset + 2) b.resize(offset + 2);
  b[offset] = static_cast<uint8_t>(v);
  b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(Bytes& b, size_t offset, uint32_t v) {
  if (b.size() < offset + 4) b.resize(offset + 4);
  for (size_t i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutF32(Bytes& b, size_t offset, float v) {
  uint32_t bits = 0;
  // Copies the bit pattern; a cast would convert the number and lose the fraction.
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(b, offset, bits);
}

// Keeps the last byte of the field for a terminating zero, so "ABCDE" in width 4 is stored as
// "ABC" and a zero. The rest of the field is not cleared, which is why callers start from zeroed
// bytes.
void PutText(Bytes& b, size_t offset, const std::string& text, size_t width) {
  if (b.size() < offset + width) b.resize(offset + width);
  const size_t n = std::min(text.size(), width == 0 ? 0 : width - 1);
  std::copy_n(text.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(offset));
}

namespace {

void Append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

}  // namespace

Bytes DescriptorBytes(const Descriptor& d) {
  Bytes b(88, 0);
  PutU16(b, 0, d.market);
  // The field covers offsets 2 to 68, so the factor follows directly at 69.
  PutText(b, 2, d.code, 67);
  PutF32(b, 69, d.unitFactor);
  b[77] = d.unitFlag;
  b[78] = d.index;
  b[86] = d.status;
  return b;
}

Bytes QuoteSectionBytes(const QuoteSection& q) {
  Bytes b(120, 0);
  PutU32(b, 0, q.date);
  PutU32(b, 4, q.time);
  PutU32(b, 8, q.itemNo);
  PutF32(b, 12, q.prevClose);
  PutF32(b, 16, q.open);
  PutF32(b, 20, q.high);
  PutF32(b, 24, q.low);
  PutF32(b, 28, q.last);
  PutU32(b, 32, q.value32);
  PutU32(b, 36, q.volume);
  PutF32(b, 40, q.amount);
  b[52] = q.direction;
  PutU32(b, 54, q.oddLot);
  PutU32(b, 66, q.value66);
  PutU32(b, 74, q.openInterest);
  PutU32(b, 82, q.trades);
  PutF32(b, 94, q.average);
  PutF32(b, 114, q.afterHoursVolume);
  return b;
}

// Each side is a price and a volume followed by two zero bytes, which puts the ask side at 10 and
// makes the level 20 bytes long.
Bytes BookLevelBytes(const BookLevel& l) {
  Bytes b(20, 0);
  PutF32(b, 0, l.bid);
  PutU32(b, 4, l.bidVolume);
  PutF32(b, 10, l.ask);
  PutU32(b, 14, l.askVolume);
  return b;
}

// The head is 8 bytes, the first six being counts, plus the 88-byte descriptor. Behind it come the
// quotes, the zero-filled sections and the book, in that order.
Bytes QuoteAnswerBytes(const QuoteAnswer& a) {
  Bytes b(96, 0);
  b[0] = static_cast<uint8_t>(a.quotes.size());
  b[1] = static_cast<uint8_t>(a.extras);
  b[2] = static_cast<uint8_t>(a.kindC);
  b[3] = static_cast<uint8_t>(a.kindD);
  b[4] = static_cast<uint8_t>(a.levelTwo);
  b[5] = static_cast<uint8_t>(a.book.size());
  const Bytes d = DescriptorBytes(a.descriptor);
  std::copy(d.begin(), d.end(), b.begin() + 8);
  for (const QuoteSection& q : a.quotes) Append(b, QuoteSectionBytes(q));
  // Extras take 80 zero bytes each and the other three kinds 240 each. One quote, one extra and
  // five book levels give 96 + 120 + 80 + 100 = 396 bytes.
  b.resize(b.size() + 80 * static_cast<size_t>(a.extras) + 240 * static_cast<size_t>(a.kindC + a.kindD + a.levelTwo));
  for (const BookLevel& l : a.book) Append(b, BookLevelBytes(l));
  return b;
}

// The head is 99 bytes and each book level adds 20, so five levels make 199. The level count sits
// at 24, right behind the code field.
Bytes SnapshotBytes(const Snapshot& s) {
  Bytes b(99, 0);
  PutU16(b, 0, s.market);
  PutText(b, 2, s.code, 22);
  b[24] = static_cast<uint8_t>(s.book.size());
  PutU32(b, 35, s.time);
  PutU32(b, 39, s.itemNo);
  PutF32(b, 43, s.prevClose);
  PutF32(b, 47, s.open);
  PutF32(b, 51, s.high);
  PutF32(b, 55, s.low);
  PutF32(b, 59, s.last);
  PutU32(b, 63, s.value32);
  PutU32(b, 67, s.volume);
  PutU32(b, 71, s.oddLot);
  PutF32(b, 75, s.amount);
  PutU32(b, 79, s.openInterest);
  PutU32(b, 83, s.value66);
  PutF32(b, 90, s.afterHoursVolume);
  for (const BookLevel& l : s.book) Append(b, BookLevelBytes(l));
  return b;
}

Bytes AttachBytes(const Attach& a) {
  Bytes b(120, 0);
  b[45] = a.index;
  PutU32(b, 56, a.date);
  PutU32(b, 60, a.time);
  return b;
}

// A 35-byte head, 18 bytes per point, then the optional attachment, whose presence is flagged at
// 28. Two points with a 120-byte attachment make 35 + 36 + 120 = 191 bytes.
Bytes MinuteChartBytes(const std::vector<MinutePoint>& points, const Bytes* attach, uint16_t market,
                       const std::string& code) {
  Bytes b(35, 0);
  PutU16(b, 0, market);
  PutText(b, 2, code, 22);
  b[28] = attach != nullptr ? 1 : 0;
  PutU16(b, 33, static_cast<uint16_t>(points.size()));
  for (const MinutePoint& p : points) {
    // Taken before the resize, so it is the offset where the new row begins.
    const size_t at = b.size();
    b.resize(at + 18);
    PutU16(b, at, p.minute);
    PutF32(b, at + 2, p.price);
    PutF32(b, at + 6, p.average);
    PutU32(b, at + 10, p.volume);
    PutU32(b, at + 14, p.value32);
  }
  if (attach != nullptr) Append(b, *attach);
  return b;
}

// Rows are 18 bytes as in the minute chart, but the head is 39 bytes, with the date at 24 and the
// row count at 29.
Bytes TickListBytes(const std::vector<TickRow>& rows, const Bytes* attach, uint32_t date, uint16_t market,
                    const std::string& code) {
  Bytes b(39, 0);
  PutU16(b, 0, market);
  PutText(b, 2, code, 22);
  PutU32(b, 24, date);
  b[28] = attach != nullptr ? 1 : 0;
  PutU16(b, 29, static_cast<uint16_t>(rows.size()));
  for (const TickRow& r : rows) {
    const size_t at = b.size();
    b.resize(at + 18);
    PutU32(b, at, r.seconds);
    PutF32(b, at + 4, r.price);
    PutU32(b, at + 8, r.volume);
    // A negative change is stored as its two's complement bits, so -1 becomes FF FF FF FF.
    PutU32(b, at + 12, static_cast<uint32_t>(r.interestChange));
    PutU16(b, at + 16, r.flag);
  }
  if (attach != nullptr) Append(b, *attach);
  return b;
}

Bytes KLineBytes(const std::vector<Bar>& bars, uint16_t market, const std::string& code) {
  Bytes b(33, 0);
  PutU16(b, 0, market);
  PutText(b, 2, code, 22);
  PutU16(b, 27, static_cast<uint16_t>(bars.size()));
  for (const Bar& bar : bars) {
    const size_t at = b.size();
    // Of the 36 bytes, 4 to 7, 24 to 27 and 32 to 35 stay zero.
    b.resize(at + 36);
    PutU32(b, at, bar.date);
    PutF32(b, at + 8, bar.open);
    PutF32(b, at + 12, bar.high);
    PutF32(b, at + 16, bar.low);
    PutF32(b, at + 20, bar.close);
    PutU32(b, at + 28, bar.volume);
  }
  return b;
}

// The masks are written as given and not checked against the values, so the caller has to pass the
// values that match them, in order. Each adds 4 bytes: three make 94 + 12 = 106.
Bytes MaskedQuoteBytes(uint32_t mask1, uint32_t mask2, const std::vector<uint32_t>& values, uint16_t market,
                       const std::string& code) {
  Bytes b(94, 0);
  PutU32(b, 0, mask1);
  PutU32(b, 4, mask2);
  PutU16(b, 26, market);
  PutText(b, 28, code, 22);
  for (uint32_t v : values) PutU32(b, b.size(), v);
  return b;
}

Bytes OrderQueueBytes(uint16_t market, const std::string& code, uint16_t buyCount, uint16_t sellCount, size_t length) {
  // Works on at least 40 bytes so that all fields fit, then cuts to the wanted length. A test can
  // thus get a truncated record: a length of 30 ends before both counts.
  Bytes b(std::max<size_t>(length, 40), 0);
  PutU16(b, 0, market);
  PutText(b, 2, code, 22);
  PutU16(b, 36, buyCount);
  PutU16(b, 38, sellCount);
  b.resize(length);
  return b;
}

Bytes PushBody(const Bytes& record) {
  Bytes b;
  // One allocation for length and record; gcc 12 at -O3 also stops taking the record's append
  // for a write past the two-byte buffer (-Warray-bounds).
  b.reserve(2 + record.size());
  // The prefix counts the record without itself, so a 99-byte record gives 101 bytes starting 63
  // 00. Records are limited to 65535 bytes.
  PutU16(b, 0, static_cast<uint16_t>(record.size()));
  Append(b, record);
  return b;
}

namespace {

// Lays out the start shared by the request builders: function number, market at 2, code at 4 to
// 25. A length below 26 would be grown by the code field.
Bytes KeptRequest(uint16_t function, size_t length, uint16_t market, const std::string& code) {
  Bytes b(length, 0);
  PutU16(b, 0, function);
  PutU16(b, 2, market);
  PutText(b, 4, code, 22);
  return b;
}

}  // namespace

Bytes QuoteRequestBytes(uint16_t market, const std::string& code) { return KeptRequest(4650, 42, market, code); }

Bytes MinuteChartRequestBytes(uint16_t market, const std::string& code) { return KeptRequest(4653, 40, market, code); }

Bytes TickRequestBytes(uint16_t market, const std::string& code, uint32_t start, uint16_t wanted, uint8_t attach) {
  // The shared part ends at 25, so the tick fields from 30 to 36 overwrite none of it.
  Bytes b = KeptRequest(4655, 46, market, code);
  PutU32(b, 30, start);
  PutU16(b, 34, wanted);
  b[36] = attach;
  return b;
}

Bytes KLineRequestBytes(uint16_t market, const std::string& code) { return KeptRequest(4654, 48, market, code); }

}  // namespace hqbytes
