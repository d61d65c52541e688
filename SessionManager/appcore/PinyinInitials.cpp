/*
 * Turns GBK text into upper-case pinyin initials in one walk: ASCII bytes are handled on the spot,
 * while each two-byte character goes to HanziInitial, which looks in a table of ranges for one
 * block of codes and in a table with an entry per character for the next. Its result of 0 becomes
 * '#' or, in strict mode, empties the whole output.
 */
#include "appcore/PinyinInitials.h"

#include "appcore/PinyinLevel2Table.h"

#include <cstring>

namespace {

struct Level1Start {
  int nAreaPos;
  char chLetter;
};

// Area-position number (area * 100 + position) from which each initial starts.
constexpr Level1Start kLevel1[] = {
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'},
    {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'},
    {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
};

// The initial of a GB2312 hanzi, 0 for anything else. Only GB2312 trail bytes count: a GBK
// extension character would otherwise land on a wrong letter.
char HanziInitial(unsigned char b, unsigned char t) {
  if (t < 0xA1 || t > 0xFE) return 0;
  const int nCode = b * 100 + t;
  if (nCode >= 17761 && nCode <= 21749) {
    // Shifts the code to the table's numbering: bytes B0 A1 give 176 * 100 + 161 = 17761, less
    // 16160 is 1601, the start of 'A'.
    const int q = nCode - 16160;
    char chLetter = 0;
    // The table must stay in ascending order, since the last start not above q wins.
    for (const Level1Start& start : kLevel1)
      if (start.nAreaPos <= q) chLetter = start.chLetter;
    return chLetter;
  }
  // Counts 94 characters per lead byte from D8 A1: 216 * 94 + 161 - 20465 = 0. D7 FA gives -5, so
  // no letter.
  const int i = b * 94 + t - 20465;
  if (i >= 0 && i < kPinyinLevel2Count) return kPinyinLevel2Initials[i];
  return 0;
}

}  // namespace

LPSTR GetPinyinInitials(LPCSTR lpszText, LPSTR lpszOut, int nSize, BOOL bStrict) {
  if (!lpszOut || nSize <= 0) return lpszOut;
  std::memset(lpszOut, 0, static_cast<size_t>(nSize));
  // This one check bounds all writes below, because each letter written uses up at least one byte
  // of the text.
  if (!lpszText || std::strlen(lpszText) > static_cast<size_t>(nSize - 1)) return lpszOut;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(lpszText);
  int nOut = 0;
  while (*p != 0) {
    if (*p < 0x80) {
      lpszOut[nOut++] = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : static_cast<char>(*p);
      ++p;
      continue;
    }
    if (p[1] == 0) break;
    const char chLetter = HanziInitial(p[0], p[1]);
    p += 2;
    if (chLetter == 0 && bStrict) {
      std::memset(lpszOut, 0, static_cast<size_t>(nSize));
      return lpszOut;
    }
    lpszOut[nOut++] = chLetter ? chLetter : '#';
  }
  return lpszOut;
}
