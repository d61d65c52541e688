/*
 * Cuts one combined page answer into the separate answers that the single quote functions would
 * give. Read checks the head and the lengths of all twelve sections and yields views into the
 * answer; Build then picks a builder by function number and page type. The builders allocate
 * zeroed buffers and copy head bytes and sections to the offsets of each layout. No state is kept
 * between calls.
 */
#include "marketdata/PageAllSplitter.h"

#include "marketdata/HQRecordFields.h"
#include "marketdata/HQRecordLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

using platform::ByteReader;
using platform::Bytes;

// Record sizes of the twelve sections: 0 to 4 and 6 are counted in bytes, the others in records.
constexpr std::array<int64_t, PageAllSplitter::kSectionCount> kRecordSize = {1, 1, 1, 1, 1, 20, 1, 18, 16, 18, 36, 14};
// Twelve 32-bit counts, one per section, fill bytes 88 to 135; MultiDayAnswer reads the head bytes
// from 136 to 179 behind them.
constexpr size_t kCountsAt = 88;
constexpr size_t kAttachSize = 120;
constexpr size_t kCodeAt = 2;
constexpr size_t kNameAt = 24;
constexpr size_t kNameWidth = 44;

// The values index the counts, the sections and kRecordSize alike, and the loops from Base to Book
// rely on their order. Section 2 has no name but is copied by those loops.
enum Section : size_t {
  Base = 0,
  Extra = 1,
  Kind3 = 3,
  Kind4 = 4,
  Book = 5,
  Raw4668 = 6,
  Minutes = 7,
  Rec4669 = 8,
  Ticks = 9,
  Bars = 10,
  Days = 11
};

// Holds views, not copies: the answer's bytes must stay alive and unchanged while this is in use.
struct PageAll {
  std::span<const uint8_t> data;
  std::array<int32_t, PageAllSplitter::kSectionCount> count{};
  std::array<std::span<const uint8_t>, PageAllSplitter::kSectionCount> section{};

  bool Has(size_t k) const { return !section[k].empty(); }
  // The 16-bit count an answer carries; its section is copied only when this is not 0.
  uint16_t Count16(size_t k) const { return static_cast<uint16_t>(count[k]); }
};

std::optional<PageAll> Read(std::span<const uint8_t> answer) {
  const ByteReader r(answer);
  if (r.size() <= PageAllSplitter::kHeadSize) return std::nullopt;
  PageAll p;
  p.data = answer;
  // The sections lie back to back behind the head, so each one's start is the sum of the lengths
  // before it.
  uint64_t nAt = PageAllSplitter::kHeadSize;
  for (size_t k = 0; k < kRecordSize.size(); ++k) {
    p.count[k] = r.at<int32_t>(kCountsAt + 4 * k);
    // Refused before the cast below, which would turn a negative count into a huge length.
    if (p.count[k] < 0) return std::nullopt;
    // Multiplied in 64 bits so that a large count cannot wrap to a small length that seems to fit.
    // 240 minute rows take 240 x 18 = 4320 bytes.
    const uint64_t nLength = static_cast<uint64_t>(p.count[k]) * static_cast<uint64_t>(kRecordSize[k]);
    if (!r.fits(nAt, nLength)) return std::nullopt;
    p.section[k] = r.sub(nAt, nLength);
    nAt += nLength;
  }
  return p;
}

// Writes into an answer this code sized itself; a source shorter than the room leaves zeros.
void PutBytes(Bytes& out, size_t nAt, std::span<const uint8_t> bytes) {
  // This test also keeps the subtraction below from wrapping.
  if (nAt >= out.size()) return;
  std::copy_n(bytes.begin(), std::min(bytes.size(), out.size() - nAt), out.begin() + static_cast<std::ptrdiff_t>(nAt));
}

// A text field copied as at most width - 1 characters; the zero is already there.
void PutText(Bytes& out, size_t nAt, std::span<const uint8_t> field) {
  const auto zero = std::find(field.begin(), field.end(), uint8_t{0});
  // A field with no zero in it loses its last byte: 22 filled bytes give 21 characters. The field
  // must not be empty, or size() - 1 would wrap.
  const size_t nLength = std::min(static_cast<size_t>(zero - field.begin()), field.size() - 1);
  PutBytes(out, nAt, field.first(nLength));
}

// There is no bounds check here, so the range must lie inside the head that Read requires.
std::span<const uint8_t> Head(const PageAll& p, size_t nAt, size_t nLength) { return p.data.subspan(nAt, nLength); }

// Bytes of a section at an offset; what lies past the section's end is absent.
std::span<const uint8_t> Part(std::span<const uint8_t> section, size_t nAt, size_t nLength) {
  // Returning early keeps subspan within its precondition, since an offset past the end is
  // undefined there.
  if (nAt >= section.size()) return {};
  return section.subspan(nAt, std::min(nLength, section.size() - nAt));
}

// Market and code, the head every chart-like answer starts with.
Bytes StockHead(const PageAll& p, size_t nSize) {
  Bytes out(nSize, 0);
  PutBytes(out, 0, Head(p, 0, 2));
  PutText(out, kCodeAt, Head(p, kCodeAt, hqlayout::kCodeWidth));
  return out;
}

void PutAttach(Bytes& out, const PageAll& p) {
  // The block is the last 120 bytes of the answer, so the builder must have counted them in its
  // size.
  const size_t nAt = out.size() - kAttachSize;
  PutText(out, nAt, Head(p, kNameAt, kNameWidth));
  out[nAt + 44] = p.data[68];
  out[nAt + 45] = p.data[78];
  // Without a base section the block keeps only the name and the two head bytes.
  if (p.count[Base] <= 0) return;
  const std::span<const uint8_t> s0 = p.section[Base];
  // {offset in the block, offset in the base quote section, length}
  constexpr size_t kCopies[][3] = {{55, 118, 1}, {56, 0, 4},   {60, 4, 4},   {64, 12, 32}, {96, 70, 4},
                                   {100, 74, 4}, {104, 78, 4}, {108, 90, 4}, {112, 94, 4}, {116, 38, 4}};
  for (const auto& c : kCopies) PutBytes(out, nAt + c[0], Part(s0, c[1], c[2]));
}

void PutSection(Bytes& out, size_t nAt, const PageAll& p, size_t k) {
  if (p.Count16(k) > 0) PutBytes(out, nAt, p.section[k]);
}

// The layout is 96 head bytes, then sections 0 to 5 back to back. Bytes 0 to 4 flag which of the
// first five are present, byte 5 is the level count, and the first 88 bytes of the page's head go
// to 8. The book comes last, so its rows are the tail of the answer, where
// MergeSnapshotToSingleAns writes levels.
Bytes QuoteAnswer(const PageAll& p) {
  size_t nSize = 96;
  for (size_t k = Base; k <= Book; ++k) nSize += p.section[k].size();
  Bytes out(nSize, 0);
  for (size_t k = Base; k <= Kind4; ++k) out[k] = p.count[k] > 0 ? 1 : 0;
  out[5] = static_cast<uint8_t>(p.count[Book]);
  PutBytes(out, 8, Head(p, 0, 88));
  size_t nAt = 96;
  for (size_t k = Base; k <= Book; ++k) {
    PutBytes(out, nAt, p.section[k]);
    nAt += p.section[k].size();
  }
  return out;
}

Bytes Section8Answer(const PageAll& p) {
  Bytes out = StockHead(p, 36 + p.section[Rec4669].size());
  hqfields::Put<uint16_t>(out, 24, p.Count16(Rec4669));
  PutSection(out, 36, p, Rec4669);
  return out;
}

Bytes MinuteAnswer(const PageAll& p) {
  // 155 is the 35-byte chart head plus the 120-byte attach block; 240 rows make 155 + 4320 = 4475
  // bytes.
  Bytes out = StockHead(p, 155 + p.section[Minutes].size());
  out[28] = 1;
  // Bytes 12 to 15 of the base section, the first value PutAttach copies to 64 in the block; 0
  // when the section is absent.
  PutBytes(out, 29, Part(p.count[Base] > 0 ? p.section[Base] : std::span<const uint8_t>{}, 12, 4));
  hqfields::Put<uint16_t>(out, 33, p.Count16(Minutes));
  PutSection(out, 35, p, Minutes);
  PutAttach(out, p);
  return out;
}

Bytes TickAnswer(const PageAll& p) {
  // 159 is the 39-byte tick head plus the attach block.
  Bytes out = StockHead(p, 159 + p.section[Ticks].size());
  out[28] = 1;
  hqfields::Put<uint16_t>(out, 29, p.Count16(Ticks));
  PutSection(out, 39, p, Ticks);
  PutAttach(out, p);
  return out;
}

Bytes KLineAnswer(const PageAll& p, WORD wLineType) {
  // 153 is a 33-byte head plus the attach block. The line type at 24 comes from the caller, as the
  // page does not supply it here.
  Bytes out = StockHead(p, 153 + p.section[Bars].size());
  out[26] = 1;
  hqfields::Put<uint16_t>(out, 27, p.Count16(Bars));
  PutSection(out, 33, p, Bars);
  PutAttach(out, p);
  hqfields::Put<uint16_t>(out, 24, wLineType);
  return out;
}

Bytes MultiDayAnswer(const PageAll& p) {
  // 191 is a 71-byte head plus the attach block. The pieces below fill 24 to 70 without a gap,
  // ending with the count at 69.
  Bytes out = StockHead(p, 191 + p.section[Days].size());
  PutBytes(out, 24, Head(p, 140, 40));
  PutBytes(out, 64, Head(p, 136, 2));
  out[66] = 1;
  PutBytes(out, 67, Head(p, 138, 2));
  hqfields::Put<uint16_t>(out, 69, p.Count16(Days));
  PutSection(out, 71, p, Days);
  PutAttach(out, p);
  return out;
}

// One row of the masked quote: the 32-bit values it takes from one source, each with the
// next mask bit. A negative offset stands for the always-present head bytes.
enum class Source { S0, S1, S3, S4, S5, Byte68, Byte81, Byte86 };
// The length n is needed because unused offsets are 0, which is also a valid offset.
struct MaskedRow {
  Source source;
  std::array<int, 10> offsets;
  size_t n;
};

// clang-format off
constexpr MaskedRow kMaskedRows[] = {
  {Source::S0, {12, 16, 20, 24, 28, 36, 86, 40, 44, 48}, 10},
  {Source::S3, {4, 0}, 2},
  {Source::S1, {16, 20}, 2},
  {Source::S0, {32}, 1},
  {Source::S1, {28, 32}, 2},
  {Source::S5, {0, 10}, 2},
  {Source::S0, {0, 4, 70, 74, 78}, 5},
  {Source::S5, {4, 14}, 2},
  {Source::S4, {24}, 1},
  {Source::S0, {90}, 1},
  {Source::S1, {38, 42}, 2},
  {Source::S4, {32}, 1},
  {Source::Byte68, {}, 1},
  {Source::S1, {0, 4}, 2},
  {Source::Byte81, {}, 1},
  {Source::S1, {46}, 1},
  {Source::S0, {58}, 1},
  {Source::S4, {28}, 1},
  {Source::S0, {94, 66}, 2},
  {Source::S4, {48}, 1},
  {Source::S3, {110, 70}, 2},
  {Source::S4, {36, 40}, 2},
  {Source::S1, {67}, 1},
  {Source::S0, {98, 102}, 2},
  {Source::S4, {72, 76, 88, 92, 96, 80, 84, 68, 52, 56}, 10},
  {Source::Byte86, {}, 1},
  {Source::S4, {60, 64, 44}, 3},
};
// clang-format on

constexpr size_t kMaskedHead = 94;
// Room for 94 + 64 x 4 bytes, one value for each bit of the mask. The table lists 62 values, so at
// most 342 bytes are used.
constexpr size_t kMaskedBuffer = 350;

// The section a source reads from, or none when it is absent.
std::optional<std::span<const uint8_t>> SourceBytes(const PageAll& p, Source source) {
  // No value means the section is absent and its bits stay clear. The empty span for the head
  // bytes means present, with the value read elsewhere.
  switch (source) {
  case Source::S0: return p.count[Base] > 0 ? std::optional(p.section[Base]) : std::nullopt;
  case Source::S1: return p.count[Extra] > 0 ? std::optional(p.section[Extra]) : std::nullopt;
  case Source::S3: return p.Has(Kind3) ? std::optional(p.section[Kind3]) : std::nullopt;
  case Source::S4: return p.Has(Kind4) ? std::optional(p.section[Kind4]) : std::nullopt;
  // Only the first level is used; a book that is not empty has at least its 20 bytes.
  case Source::S5: return p.Has(Book) ? std::optional(p.section[Book].first(20)) : std::nullopt;
  default: return std::span<const uint8_t>{};
  }
}

// Bytes 68 and 81 are sign-extended and byte 86 is not: 0xFF becomes 0xFFFFFFFF from the first two
// and 255 from the last.
uint32_t HeadByteValue(const PageAll& p, Source source) {
  switch (source) {
  case Source::Byte68: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p.data[68])));
  case Source::Byte81: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p.data[81])));
  default: return p.data[86];
  }
}

Bytes MaskedQuoteAnswer(const PageAll& p) {
  Bytes out(kMaskedBuffer, 0);
  uint64_t nMask = 0;
  size_t nBit = 0;
  size_t nAt = kMaskedHead;
  for (const MaskedRow& row : kMaskedRows) {
    const std::optional<std::span<const uint8_t>> source = SourceBytes(p, row.source);
    const bool bHeadByte = row.source == Source::Byte68 || row.source == Source::Byte81 || row.source == Source::Byte86;
    for (size_t i = 0; i < row.n; ++i, ++nBit) {
      // The loop still advances the bit number, so every value keeps its bit whatever is absent,
      // while the write position stands still. Without section 3, bits 10 and 11 are clear and the
      // value of bit 12 directly follows that of bit 9, at 134.
      if (!source) continue;
      const uint32_t nValue = bHeadByte ? HeadByteValue(p, row.source)
                                        : ByteReader(*source).at<uint32_t>(static_cast<size_t>(row.offsets[i]));
      hqfields::Put<uint32_t>(out, nAt, nValue);
      nAt += 4;
      nMask |= uint64_t{1} << nBit;
    }
  }
  // The 64-bit mask is stored as two 32-bit halves, the low one first; MergeSnapshotToMultiAns
  // reads that half to find its values.
  hqfields::Put<uint32_t>(out, 0, static_cast<uint32_t>(nMask));
  hqfields::Put<uint32_t>(out, 4, static_cast<uint32_t>(nMask >> 32));
  hqfields::Put<uint32_t>(out, 20, 1);
  hqfields::Put<uint16_t>(out, 24, 1);
  PutBytes(out, 26, Head(p, 0, 2));
  PutBytes(out, 28, Head(p, kCodeAt, hqlayout::kCodeWidth));
  PutBytes(out, 50, Head(p, kNameAt, kNameWidth));
  // Cuts the buffer to the values written, so the length agrees with the number of bits set.
  out.resize(nAt);
  return out;
}

}  // namespace

bool PageAllSplitter::Fits(std::span<const uint8_t> answer) { return Read(answer).has_value(); }

// An empty result means the answer failed Read, the function is unknown, or the page type does not
// carry what was asked; for 4668 it can also mean an empty section. The line type matters to 4654
// alone.
Bytes PageAllSplitter::Build(int nReqNo, int nPageType, std::span<const uint8_t> answer, WORD wLineType) {
  const std::optional<PageAll> p = Read(answer);
  if (!p) return {};
  switch (nReqNo) {
  case 4650: return QuoteAnswer(*p);
  case 4651: return MaskedQuoteAnswer(*p);
  case 4653: return nPageType == 0 ? MinuteAnswer(*p) : Bytes();
  case 4654: return nPageType == 2 ? KLineAnswer(*p, wLineType) : Bytes();
  case 4655: return nPageType == 0 ? TickAnswer(*p) : Bytes();
  case 4668: return Bytes(p->section[Raw4668].begin(), p->section[Raw4668].end());
  case 4669: return Section8Answer(*p);
  case 4670: return nPageType == 1 ? MultiDayAnswer(*p) : Bytes();
  default: return {};
  }
}
