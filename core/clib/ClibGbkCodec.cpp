#include "clib/ClibGbkTable.h"

#include <algorithm>
#include <array>
#include <memory>

namespace clib::gbk {
namespace {

struct EncodeTable {
  std::array<WORD, 0x10000> codes{};  // 0 = no two-byte code
};

const EncodeTable& Encoder() {
  static const std::unique_ptr<EncodeTable> table = [] {
    auto t = std::make_unique<EncodeTable>();
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        WCHAR u = g_clibGbkDecode[lead - 0x81][trail - 0x40];
        if (u < 0x80 || trail == 0x7F) continue;  // '?' marks a hole, not a character
        if (t->codes[u] == 0) t->codes[u] = static_cast<WORD>((lead << 8) | trail);
      }
    }
    return t;
  }();
  return *table;
}

}  // namespace

WORD Encode2(DWORD nCode) {
  if (nCode == 0x20AC) return 0x80;
  if (nCode < 0x80 || nCode > 0xFFFF) return 0;
  return Encoder().codes[nCode];
}

DWORD DecodeFour(int nIndex) {
  if (nIndex >= kSupplementaryIndex) {
    DWORD code = static_cast<DWORD>(nIndex - kSupplementaryIndex) + 0x10000;
    return code <= 0x10FFFF ? code : kReplacement;
  }
  const ClibGb18030Range* end = g_clibGb18030Ranges + g_clibGb18030RangeCount;
  const ClibGb18030Range* r =
      std::upper_bound(g_clibGb18030Ranges, end, nIndex,
                       [](int index, const ClibGb18030Range& range) { return index < range.nFirstIndex; });
  if (r == g_clibGb18030Ranges) return kReplacement;
  --r;
  if (nIndex >= r->nFirstIndex + r->nCount) return kReplacement;
  return static_cast<DWORD>(r->nFirstCode) + static_cast<DWORD>(nIndex - r->nFirstIndex);
}

int EncodeFour(DWORD nCode) {
  if (nCode >= 0x10000) return nCode <= 0x10FFFF ? static_cast<int>(nCode - 0x10000) + kSupplementaryIndex : -1;
  for (int i = 0; i < g_clibGb18030RangeCount; ++i) {
    const ClibGb18030Range& r = g_clibGb18030Ranges[i];
    if (nCode >= r.nFirstCode && nCode < static_cast<DWORD>(r.nFirstCode) + static_cast<DWORD>(r.nCount))
      return r.nFirstIndex + static_cast<int>(nCode - r.nFirstCode);
  }
  return -1;
}

int DecodeOne(const BYTE* p, int n, DWORD* pCode) {
  BYTE b = p[0];
  if (b < 0x80) {
    *pCode = b;
    return 1;
  }
  if (b == 0x80) {
    *pCode = 0x20AC;
    return 1;
  }
  if (b == 0xFF) {
    *pCode = '?';
    return 1;
  }
  if (n < 2) {
    *pCode = '?';
    return 1;
  }
  BYTE t = p[1];
  if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
    *pCode = g_clibGbkDecode[b - 0x81][t - 0x40];
    return 2;
  }
  if (t >= 0x30 && t <= 0x39 && n >= 4 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 && p[3] <= 0x39) {
    int index = (((b - 0x81) * 10 + (t - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
    *pCode = DecodeFour(index);
    return 4;
  }
  *pCode = '?';
  return 1;
}

}  // namespace clib::gbk
