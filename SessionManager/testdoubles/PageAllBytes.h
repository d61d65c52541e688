#pragma once
// Builds a combined first-screen (PageAll) answer byte by byte for tests and fuzz seeds: the
// descriptor of 600000 in market 1 named "PUFA BANK", the twelve counts (taken from the
// sections unless given), the multi-day head bytes 136 to 179 holding their own offsets,
// then the sections and any trailing bytes.

#include "testdoubles/HQByteBuilders.h"

#include <array>
#include <cstdint>

namespace pageallbytes {

using hqbytes::Bytes;

inline constexpr std::array<size_t, 12> kRecordSize = {1, 1, 1, 1, 1, 20, 1, 18, 16, 18, 36, 14};

// A block whose byte i reads (seed + i), so every copied field names where it came from.
inline Bytes Counting(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i);
  return b;
}

struct PageAll {
  std::array<Bytes, 12> sections;
  std::array<int32_t, 12> counts{};
  bool countsGiven = false;
  size_t trailing = 0;
  uint16_t market = 1;
  std::string code = "600000";
  int8_t byte68 = -3;
  int8_t byte81 = -5;
  uint8_t byte86 = 200;

  Bytes build() const {
    hqbytes::Descriptor d;
    d.market = market;
    d.code = code;
    d.index = 1;
    Bytes b = hqbytes::DescriptorBytes(d);
    hqbytes::PutText(b, 24, "PUFA BANK", 44);
    b[68] = static_cast<uint8_t>(byte68);
    b[81] = static_cast<uint8_t>(byte81);
    b[86] = byte86;
    b.resize(252, 0);
    for (size_t k = 0; k < 12; ++k) {
      const int32_t n = countsGiven ? counts[k] : static_cast<int32_t>(sections[k].size() / kRecordSize[k]);
      hqbytes::PutU32(b, 88 + 4 * k, static_cast<uint32_t>(n));
    }
    for (size_t i = 136; i < 180; ++i) b[i] = static_cast<uint8_t>(i);
    for (const Bytes& s : sections) b.insert(b.end(), s.begin(), s.end());
    b.resize(b.size() + trailing, 0);
    return b;
  }
};

// One base quote section, a minute chart of 3 points, 2 tick rows and 16 bytes of 4668.
inline PageAll TypicalPageAll() {
  PageAll p;
  p.sections[0] = Counting(120, 1);
  p.sections[5] = Counting(100, 5);
  p.sections[6] = Counting(16, 6);
  p.sections[7] = Counting(18 * 3, 7);
  p.sections[9] = Counting(18 * 2, 9);
  p.sections[10] = Counting(36 * 2, 10);
  p.sections[11] = Counting(14 * 2, 11);
  return p;
}

}  // namespace pageallbytes
