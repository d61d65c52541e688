/*
 * Carries out substring, search, token, case, trim and edit operations on the string, and builds a
 * hex dump out of such strings. Queries leave the text alone and return a copy, which shares the
 * buffer when it covers the whole text. Edits first work out whether anything changes, or clamp
 * their arguments, then obtain an unshared buffer through MakeBufferPrivate or Reallocate, move
 * bytes, and finish with SetLengthInPlace so the header agrees with the text. Pointers into the
 * text go stale once the buffer is replaced, so positions are carried across that step as offsets.
 * The token functions are built from the searches, substrings and Delete.
 */
#include "clib/TClibStr.h"

#include <cstdio>
#include <cstring>

namespace {

// Compares against fixed characters instead of calling isspace, whose result depends on the locale
// and which is undefined for the negative values that GBK bytes have in a signed char.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// strchr also finds the terminator of the set, so a zero byte has to be ruled out first.
bool InSet(LPCSTR lpszSet, char c) { return c != '\0' && std::strchr(lpszSet, c) != nullptr; }

}  // namespace

// ---- Substrings ----------------------------------------------------------------------

TClibStr TClibStr::Mid(int nFirst, int nCount) const {
  // A negative start moves to 0 without shortening the count: on "abcde", Mid(-2, 3) gives "abc".
  // The 64-bit sum keeps a huge count from overflowing, so Mid(3, 10) compares 13 with 5 and takes
  // the 2 bytes "de".
  int given = nFirst;
  if (nFirst < 0) nFirst = 0;
  if (nCount < 0) nCount = 0;
  int length = GetLength();
  int taken;
  if (nFirst > length)
    taken = 0;
  else if (static_cast<INT64>(nFirst) + nCount > length)
    taken = length - nFirst;
  else
    taken = nCount;
  if (given <= 0 && taken == length) return *this;
  return TClibStr(m_pchData + nFirst, taken);
}

// A start beyond the end makes the count negative, which the two-argument form turns into 0 and so
// an empty result.
TClibStr TClibStr::Mid(int nFirst) const { return Mid(nFirst, GetLength() - nFirst); }

TClibStr TClibStr::Left(int nCount) const {
  if (nCount < 0) nCount = 0;
  if (nCount < GetLength()) return TClibStr(m_pchData, nCount);
  return *this;
}

TClibStr TClibStr::Right(int nCount) const {
  if (nCount < 0) nCount = 0;
  int length = GetLength();
  if (nCount < length) return TClibStr(m_pchData + length - nCount, nCount);
  return *this;
}

TClibStr TClibStr::SpanIncluding(LPCSTR lpszCharSet) const {
  // strspn measures the leading run, which Left then cuts off. A null set counts as empty: no byte
  // belongs to it, so the result is empty, while SpanExcluding then stops only at the first NUL.
  return Left(static_cast<int>(std::strspn(m_pchData, lpszCharSet ? lpszCharSet : "")));
}

TClibStr TClibStr::SpanExcluding(LPCSTR lpszCharSet) const {
  return Left(static_cast<int>(std::strcspn(m_pchData, lpszCharSet ? lpszCharSet : "")));
}

// ---- Searches -------------------------------------------------------------------------

int TClibStr::Find(char ch) const {
  if (GetLength() == 0) return -1;
  return Find(ch, 0);
}

int TClibStr::Find(char ch, int nStart) const {
  if (nStart < 0 || nStart >= GetLength()) return -1;
  const char* p = std::strchr(m_pchData + nStart, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int TClibStr::Find(LPCSTR lpszSub) const { return Find(lpszSub, 0); }

int TClibStr::Find(LPCSTR lpszSub, int nStart) const {
  // A start equal to the length is allowed here, unlike in the character search, so an empty
  // substring is found at the very end.
  if (nStart < 0 || nStart > GetLength()) return -1;
  const char* p = std::strstr(m_pchData + nStart, lpszSub ? lpszSub : "");
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int TClibStr::ReverseFind(char ch) const {
  const char* p = std::strrchr(m_pchData, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int TClibStr::FindOneOf(LPCSTR lpszCharSet) const {
  const char* p = std::strpbrk(m_pchData, lpszCharSet ? lpszCharSet : "");
  return p ? static_cast<int>(p - m_pchData) : -1;
}

// ---- Tokens ---------------------------------------------------------------------------

BOOL TClibStr::ExtractToken(char chSep, TClibStr& strToken, BOOL bKeepIfNoSep) {
  char sep[2] = {chSep, '\0'};
  return ExtractToken(sep, strToken, bKeepIfNoSep);
}

BOOL TClibStr::ExtractToken(LPCSTR lpszSep, TClibStr& strToken, BOOL bKeepIfNoSep) {
  // FALSE marks a used-up string and ends a caller's loop. "a,b" yields "a", then "b", then FALSE;
  // "a," yields "a" and then FALSE, with no empty last token.
  if (GetLength() == 0) return FALSE;
  if (!lpszSep) lpszSep = "";
  int at = Find(lpszSep);
  // In this mode a missing separator still returns TRUE, with an empty token and the string
  // intact, so a caller's loop needs another way to stop.
  if (at < 0 && bKeepIfNoSep) {
    strToken.Empty();
    return TRUE;
  }
  if (at < 0) {
    strToken = *this;
    Empty();
    return TRUE;
  }
  strToken = Left(at);
  Delete(0, at + static_cast<int>(std::strlen(lpszSep)));
  return TRUE;
}

BOOL TClibStr::ExtractLastToken(char chSep, TClibStr& strToken) {
  if (GetLength() == 0) return FALSE;
  int at = ReverseFind(chSep);
  if (at < 0) {
    strToken = *this;
    Empty();
    return TRUE;
  }
  // The token must be taken before the string is shortened. With '/' on "a/b/c" the separator is
  // at 3: the token is "c", "a/b" stays, and the separator itself is dropped.
  strToken = Mid(at + 1);
  *this = Left(at);
  return TRUE;
}

// ---- Case -----------------------------------------------------------------------------

void TClibStr::MakeUpper() {
  MakeBufferPrivate();
  // The shared empty buffer stands behind many strings at once, so the in-place conversion is
  // skipped for it.
  if (!IsEmptyBuffer()) CharUpper(m_pchData);
}

void TClibStr::MakeLower() {
  MakeBufferPrivate();
  if (!IsEmptyBuffer()) CharLower(m_pchData);
}

void TClibStr::SwapCase() {
  MakeBufferPrivate();
  if (!IsEmptyBuffer()) clibSwapCase(m_pchData);
}

// ---- Trimming -------------------------------------------------------------------------
// Both directions step over whole GBK characters, so the trail byte of a two-byte
// character is never taken for a target on its own.

template <typename IsTarget>
void TClibStr::TrimLeftWhere(IsTarget isTarget) {
  const char* p = m_pchData;
  while (*p && isTarget(*p)) p = CharNext(p);
  // The offset is taken before MakeBufferPrivate, which may move the text and leave p pointing
  // into the old buffer. A string with nothing to trim returns with its buffer still shared.
  int skip = static_cast<int>(p - m_pchData);
  if (skip == 0) return;
  MakeBufferPrivate();
  int length = GetLength() - skip;
  std::memmove(m_pchData, m_pchData + skip, static_cast<size_t>(length) + 1);
  SetLengthInPlace(length);
}

template <typename IsTarget>
void TClibStr::TrimRightWhere(IsTarget isTarget) {
  // GBK text cannot be stepped backwards reliably, so the scan goes forward and remembers where
  // the current run of targets began. In "a b " the run at 1 is dropped on reaching 'b', and the
  // one at 3 survives as the new length.
  const char* run = nullptr;
  for (const char* p = m_pchData; *p; p = CharNext(p)) {
    if (isTarget(*p)) {
      if (!run) run = p;
    } else {
      run = nullptr;
    }
  }
  if (!run) return;
  int at = static_cast<int>(run - m_pchData);
  MakeBufferPrivate();
  SetLengthInPlace(at);
}

void TClibStr::TrimLeft() { TrimLeftWhere(IsWhite); }
void TClibStr::TrimLeft(char chTarget) {
  TrimLeftWhere([chTarget](char c) { return c == chTarget; });
}
void TClibStr::TrimLeft(LPCSTR lpszTargets) {
  if (!lpszTargets || !*lpszTargets) return;
  TrimLeftWhere([lpszTargets](char c) { return InSet(lpszTargets, c); });
}
void TClibStr::TrimRight() { TrimRightWhere(IsWhite); }
void TClibStr::TrimRight(char chTarget) {
  TrimRightWhere([chTarget](char c) { return c == chTarget; });
}
void TClibStr::TrimRight(LPCSTR lpszTargets) {
  if (!lpszTargets || !*lpszTargets) return;
  TrimRightWhere([lpszTargets](char c) { return InSet(lpszTargets, c); });
}

// ---- Editing in place -----------------------------------------------------------------

int TClibStr::Insert(int nIndex, char ch) {
  int length = GetLength();
  if (nIndex < 0) nIndex = 0;
  if (nIndex > length) nIndex = length;
  if (IsShared() || GetData()->nAllocLength < length + 1) {
    if (!Reallocate(length + 1, length)) return GetLength();
    // The length goes back to that of the old text until the gap has been opened and filled.
    SetLengthInPlace(length);
  }
  std::memmove(m_pchData + nIndex + 1, m_pchData + nIndex, static_cast<size_t>(length - nIndex) + 1);
  m_pchData[nIndex] = ch;
  SetLengthInPlace(length + 1);
  return length + 1;
}

int TClibStr::Insert(int nIndex, LPCSTR lpsz) {
  int n = lpsz ? static_cast<int>(std::strlen(lpsz)) : 0;
  if (n == 0) return GetLength();
  TClibStr keep(lpsz, n);  // the text may lie in this string's own buffer
  int length = GetLength();
  if (nIndex < 0) nIndex = 0;
  if (nIndex > length) nIndex = length;
  if (IsShared() || GetData()->nAllocLength < length + n) {
    if (!Reallocate(length + n, length)) return GetLength();
    SetLengthInPlace(length);
  }
  std::memmove(m_pchData + nIndex + n, m_pchData + nIndex, static_cast<size_t>(length - nIndex) + 1);
  std::memcpy(m_pchData + nIndex, keep.GetString(), static_cast<size_t>(n));
  SetLengthInPlace(length + n);
  return length + n;
}

int TClibStr::Delete(int nIndex, int nCount) {
  int length = GetLength();
  if (nIndex < 0) nIndex = 0;
  if (nCount > 0 && nIndex < length) {
    // A range running past the end is cut at the end.
    if (nCount > length - nIndex) nCount = length - nIndex;
    MakeBufferPrivate();
    // The extra byte brings the terminator along: Delete(1, 2) on "abcde" moves 3 bytes, "de" and
    // its NUL.
    std::memmove(m_pchData + nIndex, m_pchData + nIndex + nCount, static_cast<size_t>(length - nIndex - nCount) + 1);
    SetLengthInPlace(length - nCount);
  }
  return length;
}

int TClibStr::Replace(char chOld, char chNew) {
  if (chOld == chNew || GetLength() == 0) return 0;
  int count = 0;
  for (LPCSTR p = m_pchData; *p; p = CharNext(p))
    if (*p == chOld) ++count;
  // Counting first lets a string without a match keep sharing its buffer.
  if (count == 0) return 0;
  MakeBufferPrivate();
  for (LPSTR p = m_pchData; *p; p = CharNext(p))
    if (*p == chOld) *p = chNew;
  return count;
}

int TClibStr::Replace(LPCSTR lpszOld, LPCSTR lpszNew) {
  int oldLength = lpszOld ? static_cast<int>(std::strlen(lpszOld)) : 0;
  if (oldLength == 0 || GetLength() == 0) return 0;
  TClibStr newText(lpszNew);  // either text may lie in this string's own buffer
  TClibStr oldText(lpszOld, oldLength);
  int newLength = newText.GetLength();
  int length = GetLength();

  // Occurrences in every NUL-separated piece, never across a NUL, never overlapping.
  int count = 0;
  for (const char* p = m_pchData; p < m_pchData + length;) {
    const char* hit = std::strstr(p, oldText);
    if (hit) {
      ++count;
      p = hit + oldLength;
    } else {
      p += std::strlen(p) + 1;
    }
  }
  if (count == 0) return 0;

  // The final size is known before anything is written. Replacing "," by "--" in "a,b,c" gives 5 +
  // 2 * (2 - 1) = 7. A result too long for a string returns 0 and leaves the text unchanged.
  INT64 result = static_cast<INT64>(length) + static_cast<INT64>(count) * (newLength - oldLength);
  if (result > 0x7FFFFFF0) return 0;
  int total = static_cast<int>(result);
  MakeBufferPrivate();
  if (GetData()->nAllocLength < total) {
    if (!Reallocate(total, length)) return 0;
    SetLengthInPlace(length);
  }
  int end = length;
  for (char* p = m_pchData; p < m_pchData + end;) {
    char* hit = std::strstr(p, oldText);
    if (!hit) {
      p += std::strlen(p) + 1;
      continue;
    }
    // The tail excludes the terminator, which is written again at the new end. For "a,b,c" the
    // first hit at 1 leaves a tail of 3 bytes, moved from 2 to 3, and end grows from 5 to 6.
    int tail = static_cast<int>(m_pchData + end - (hit + oldLength));
    std::memmove(hit + newLength, hit + oldLength, static_cast<size_t>(tail));
    std::memcpy(hit, newText.GetString(), static_cast<size_t>(newLength));
    end += newLength - oldLength;
    m_pchData[end] = '\0';
    // Searching resumes behind the inserted text, so replacing "a" by "aa" does not match its own
    // output and the hits equal those counted.
    p = hit + newLength;
  }
  SetLengthInPlace(total);
  return count;
}

int TClibStr::Remove(char chRemove) {
  int count = 0;
  for (LPCSTR p = m_pchData; *p; p = CharNext(p))
    if (*p == chRemove) ++count;
  if (count == 0) return 0;
  MakeBufferPrivate();
  char* out = m_pchData;
  int length = GetLength();
  for (char* p = m_pchData; *p;) {
    // The next character is found before any byte is copied down, since out may trail p in the
    // same buffer.
    char* next = CharNext(p);
    if (*p != chRemove) {
      while (p < next) *out++ = *p++;
    } else {
      p = next;
    }
  }
  *out = '\0';
  // This counts bytes, not matches: a match on the first byte of a two-byte character drops both
  // bytes.
  int removed = length - static_cast<int>(out - m_pchData);
  SetLengthInPlace(length - removed);
  return removed;
}

// ---- Hex dump -------------------------------------------------------------------------

TClibStr clibFormatHexDump(const void* lpData, int nSize, int nWidth) {
  TClibStr result;
  if (!lpData || nSize <= 0) return result;
  // Each byte takes three columns, so a width of 49 gives 48 / 3 = 16 bytes per line. With 0 per
  // line, only the last byte ends a line.
  int perLine = nWidth >= 1 ? (nWidth - 1) / 3 : 0;
  const auto* data = static_cast<const BYTE*>(lpData);
  TClibStr hex, chars;
  for (int i = 0; i < nSize; ++i) {
    char cell[4];
    std::snprintf(cell, sizeof(cell), "%02X ", data[i]);
    hex += cell;
    chars += (data[i] >= 0x20 && data[i] <= 0x7E) ? static_cast<char>(data[i]) : '.';
    bool lineEnd = (perLine > 0 && (i + 1) % perLine == 0) || i == nSize - 1;
    // A short last line is padded so its character column lines up: 4 bytes at 16 per line fill 12
    // columns and get 36 spaces.
    if (!lineEnd) continue;
    while (hex.GetLength() < 3 * perLine) hex += ' ';
    result += hex;
    result += " - ";
    result += chars;
    result += "\r\n";
    hex.Empty();
    chars.Empty();
  }
  return result;
}
