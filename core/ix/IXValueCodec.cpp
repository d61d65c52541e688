// The module-wide codec routines of ixfunc.h: escaping, base64, the value cipher, the 4X
// digit form and the small text helpers of the data sets' header parsing.
#include "ix/ixfunc.h"

#include "foundation/Base64.h"
#include "foundation/Secret.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace {

// The key every peer enciphers secure values with, NUL included.
constexpr BYTE kDefaultValueKey[16] = {'&', '*', '=', 'K', 'p', 'q', '5', '2', 'r', 'z', 'T', '7', '1', '^', 'v', 0};

// Two inverse lookup tables. In escape, 0 means the byte is copied as it is; other entries hold
// the letter written after a backslash. Bytes 0 to 15 take the letters in order, so 9 becomes "\t"
// and 10 becomes "\n".
struct EscapeTables {
  char escape[256] = {};
  short unescape[256] = {};
  EscapeTables() {
    // The reverse table needs -1 for unknown letters because 0 is a real result: the letter '0'
    // stands for byte 0. That is why its entries are short.
    for (int i = 0; i < 256; ++i) unescape[i] = -1;
    const char letters[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', 't', 'n', 'b', 'c', 'r', 'e', 'f'};
    for (int i = 0; i < 16; ++i) escape[i] = letters[i];
    escape[0x5C] = '\\';
    escape[0x7C] = 's';
    for (int i = 0; i < 256; ++i) {
      if (escape[i]) unescape[static_cast<BYTE>(escape[i])] = static_cast<short>(i);
    }
  }
};

const EscapeTables& Tables() {
  static const EscapeTables tables;
  return tables;
}

// One cipher object serves the whole process, so a key set through IXSetValueKey holds for every
// later value call.
CBlowfishContext& ValueCipher() {
  static CBlowfishContext cipher(kDefaultValueKey, sizeof(kDefaultValueKey));
  return cipher;
}

// Both code-page functions end here, and the bytes are copied unchanged. A length of -1 means the
// text ends at its NUL. The result is the byte count, with 0 for an empty text as well as for one
// that does not fit.
int CopyCodePage(LPCSTR lpszSource, int nLength, LPSTR lpszDest, int nCapacity) {
  if (!lpszDest || nCapacity <= 0) return 0;
  // With source and destination the same, clearing the first byte would destroy the text before it
  // is copied.
  if (nLength != -1 && lpszSource != lpszDest) lpszDest[0] = '\0';
  if (!lpszSource || nLength == 0 || nLength < -1) return 0;
  // The scan stops at the capacity; a text with no NUL by then gets a length equal to it and is
  // refused below.
  if (nLength == -1) nLength = static_cast<int>(strnlen(lpszSource, static_cast<size_t>(nCapacity)));
  if (nLength >= nCapacity) return 0;
  std::memmove(lpszDest, lpszSource, static_cast<size_t>(nLength));
  lpszDest[nLength] = '\0';
  return nLength;
}

}  // namespace

// Returns the length without the NUL, or -1 when text and NUL do not fit; the worst case needs 2 *
// nCount + 1 bytes. The bytes 41 0A 7C become "A\n\s", five characters, so the capacity must be at
// least 6. After a failure the destination may hold an unterminated part.
int IXEscape(const BYTE* pSource, int nCount, LPSTR lpszDest, int nCapacity) {
  if (!lpszDest || nCapacity <= 0 || nCount < 0 || (nCount > 0 && !pSource)) return -1;
  const EscapeTables& t = Tables();
  int written = 0;
  for (int i = 0; i < nCount; ++i) {
    const char letter = t.escape[pSource[i]];
    if (letter) {
      if (written + 2 > nCapacity) return -1;
      lpszDest[written++] = '\\';
      lpszDest[written++] = letter;
    } else {
      if (written + 1 > nCapacity) return -1;
      lpszDest[written++] = static_cast<char>(pSource[i]);
    }
  }
  if (written + 1 > nCapacity) return -1;
  lpszDest[written] = '\0';
  return written;
}

// Returns the byte count and adds no NUL, since the result may be binary. Each pair shrinks to one
// byte, so writing never overtakes reading and the destination may be the source itself.
int IXUnescape(LPCSTR lpszSource, int nCount, BYTE* pDest, int nCapacity) {
  if (nCount < 0 || (nCount > 0 && (!lpszSource || !pDest))) return -1;
  const EscapeTables& t = Tables();
  int written = 0;
  for (int i = 0; i < nCount; ++i) {
    if (written >= nCapacity) return -1;
    BYTE c = static_cast<BYTE>(lpszSource[i]);
    if (c == '\\') {
      // A backslash as the last byte has no letter to go with it, so the input is rejected.
      if (i + 1 >= nCount) return -1;
      const short value = t.unescape[static_cast<BYTE>(lpszSource[++i])];
      if (value < 0) return -1;
      c = static_cast<BYTE>(value);
    }
    pDest[written++] = c;
  }
  return written;
}

int IXUnescapeStr(LPCSTR lpszSource, BYTE* pDest, int nCapacity) {
  if (!lpszSource) return -1;
  return IXUnescape(lpszSource, static_cast<int>(std::strlen(lpszSource)), pDest, nCapacity);
}

int IXBase64Encode(const BYTE* pSource, int nCount, LPSTR lpszDest, int nCapacity) {
  if (!lpszDest || nCapacity <= 0 || nCount < 0 || (nCount > 0 && !pSource)) return -1;
  const size_t nText = platform::Base64::encodedLength(static_cast<size_t>(nCount));
  // Equality also fails, because the NUL needs a byte: three source bytes give four characters and
  // need a capacity of 5.
  if (nText >= static_cast<size_t>(nCapacity)) return -1;
  platform::Base64::encodeTo(std::span<const BYTE>(pSource, static_cast<size_t>(nCount)), lpszDest);
  lpszDest[nText] = '\0';
  return static_cast<int>(nText);
}

int IXBase64Decode(LPCSTR lpszSource, int nCount, BYTE* pDest, int nCapacity) {
  if (nCount < 0 || (nCount > 0 && (!lpszSource || !pDest))) return -1;
  const std::string_view text(lpszSource != nullptr ? lpszSource : "", static_cast<size_t>(nCount));
  // Values may be clear texts of secure items: the scratch copy is wiped.
  platform::Secret<std::vector<BYTE>> bytes(platform::Base64::decodedLimit(text.size()));
  const std::optional<size_t> n = platform::Base64::decodeTo(text, platform::Base64::Rules::Groups, bytes.data());
  // Decoding went to the scratch copy, so the destination stays untouched when the text is
  // malformed or too long for it. A negative capacity counts as 0.
  if (!n || *n > static_cast<size_t>(std::max(nCapacity, 0))) return -1;
  if (*n > 0) std::memcpy(pDest, bytes.data(), *n);
  return static_cast<int>(*n);
}

int IXBase64DecodeStr(LPCSTR lpszSource, BYTE* pDest, int nCapacity) {
  if (!lpszSource) return -1;
  while (*lpszSource == ' ' || *lpszSource == '\t') ++lpszSource;
  const int length = static_cast<int>(std::strlen(lpszSource));
  // A NUL inside a group fails: a length that is not a multiple of four ends inside one.
  if (length % 4 != 0) return -1;
  return IXBase64Decode(lpszSource, length, pDest, nCapacity);
}

bool IXValueEncrypt(BYTE* pBuffer, int nLength) { return IXBlowfishEncrypt(ValueCipher(), pBuffer, nLength); }

bool IXValueDecrypt(BYTE* pBuffer, int nLength) { return IXBlowfishDecrypt(ValueCipher(), pBuffer, nLength); }

// A null key or a length below 1 brings back the default key. Values enciphered under one key can
// only be read while that same key is set.
void IXSetValueKey(const BYTE* pKey, int nLength) {
  if (!pKey || nLength <= 0) {
    pKey = kDefaultValueKey;
    nLength = sizeof(kDefaultValueKey);
  }
  ValueCipher().SetKey(pKey, nLength);
}

void IXBlowfishInit(IXBlowfishContext& context) { context = IXBlowfishContext(); }

void IXBlowfishSetKey(IXBlowfishContext& context, const BYTE* pKey, int nLength) { context.SetKey(pKey, nLength); }

bool IXBlowfishEncrypt(const IXBlowfishContext& context, BYTE* pBuffer, int nLength) {
  // With nothing to encipher the buffer may be null, and the result only tells whether the context
  // has a key.
  return nLength == 0 ? context.IsKeyed() : pBuffer && context.EncryptBuffer(pBuffer, nLength);
}

bool IXBlowfishDecrypt(const IXBlowfishContext& context, BYTE* pBuffer, int nLength) {
  return nLength == 0 ? context.IsKeyed() : pBuffer && context.DecryptBuffer(pBuffer, nLength);
}

int IXBig5ToGbk(LPCSTR lpszSource, int nLength, LPSTR lpszDest, int nCapacity) {
  return CopyCodePage(lpszSource, nLength, lpszDest, nCapacity);
}

int IXGbkToBig5(LPCSTR lpszSource, int nLength, LPSTR lpszDest, int nCapacity) {
  return CopyCodePage(lpszSource, nLength, lpszDest, nCapacity);
}

// Writes each byte as three decimal digits, shifted by 7, 8 and 9 modulo 10. 'A' is 65, so 0, 6, 5
// become 7, 4, 4 and the text is "744". IXDecode4X adds 3, 2 and 1 to complete the shifts to 10.
LPSTR IXEncode4X(LPCSTR lpszText, LPSTR lpszDest, int nCapacity) {
  if (!lpszDest || nCapacity <= 0) return lpszDest;
  int written = 0;
  if (lpszText && nCapacity >= 2) {
    for (const BYTE* p = reinterpret_cast<const BYTE*>(lpszText); *p; ++p) {
      const int digits[3] = {(*p / 100 + 7) % 10, ((*p / 10) % 10 + 8) % 10, (*p % 10 + 9) % 10};
      for (int d : digits) {
        // This leaves only the inner loop; later bytes then write nothing. A group may be cut
        // here, and the decoder skips an incomplete last group.
        if (written >= nCapacity - 1) break;
        lpszDest[written++] = static_cast<char>('0' + d);
      }
    }
  }
  lpszDest[written] = '\0';
  return lpszDest;
}

LPSTR IXDecode4X(LPCSTR lpszDigits, LPSTR lpszDest, int nCapacity) {
  if (!lpszDest || nCapacity <= 0) return lpszDest;
  int written = 0;
  if (lpszDigits) {
    const int length = static_cast<int>(std::strlen(lpszDigits));
    for (int i = 0; i + 2 < length && written < nCapacity - 1; i += 3) {
      const int d1 = (lpszDigits[i] - '0' + 3) % 10;
      const int d2 = (lpszDigits[i + 1] - '0' + 2) % 10;
      const int d3 = (lpszDigits[i + 2] - '0' + 1) % 10;
      // Characters below '0' can make a remainder negative, as % keeps the sign of its left side;
      // adding 10 brings it back to 0 to 9.
      lpszDest[written++] =
          static_cast<char>((d1 < 0 ? d1 + 10 : d1) * 100 + (d2 < 0 ? d2 + 10 : d2) * 10 + (d3 < 0 ? d3 + 10 : d3));
    }
  }
  lpszDest[written] = '\0';
  return lpszDest;
}

// Does no checking, so callers must pass hex digits: 'A' and 'a' both give 10, but 'G' gives 16.
int IXHexDigit(BYTE c) {
  if (c >= 'A' && c <= 'Z') return c - 55;
  if (c >= 'a' && c <= 'z') return c - 87;
  return c - 48;
}

// Writes exactly 2 * nCount characters and no NUL; the caller provides the room and any
// terminator.
void IXBytesToHex(const BYTE* pSource, int nCount, LPSTR lpszDest) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < nCount; ++i) {
    lpszDest[2 * i] = kDigits[pSource[i] >> 4];
    lpszDest[2 * i + 1] = kDigits[pSource[i] & 15];
  }
}

// nCount counts digits, not bytes, and an odd last digit is ignored. "3F" gives 3 * 16 + 15 = 63.
void IXHexToBytes(LPCSTR lpszDigits, int nCount, BYTE* pDest) {
  for (int i = 0; i < nCount / 2; ++i) {
    pDest[i] = static_cast<BYTE>(IXHexDigit(static_cast<BYTE>(lpszDigits[2 * i])) * 16 +
                                 IXHexDigit(static_cast<BYTE>(lpszDigits[2 * i + 1])));
  }
}

const BYTE* IXMemChr(const BYTE* pBytes, int nCount, BYTE value) {
  if (!pBytes || nCount <= 0) return nullptr;
  return static_cast<const BYTE*>(std::memchr(pBytes, value, static_cast<size_t>(nCount)));
}

const BYTE* IXMemSearch(const BYTE* pBytes, int nCount, LPCSTR lpszPattern) {
  if (!pBytes || !lpszPattern) return nullptr;
  const size_t pattern = std::strlen(lpszPattern);
  // An empty pattern matches at the start, even when nCount is 0.
  if (pattern == 0) return pBytes;
  if (nCount <= 0) return nullptr;
  const void* hit = memmem(pBytes, static_cast<size_t>(nCount), lpszPattern, pattern);
  return static_cast<const BYTE*>(hit);
}

// Tokens are slices of the source without a NUL, so the length must be used. For "a;;b" split at
// ';' the calls give "a", an empty token (null pointer, length 0, still true), "b", and then
// false.
bool IXNextToken(LPCSTR& lpszCursor, int& nRemaining, char delimiter, LPCSTR* plpszToken, int* pnLength) {
  if (plpszToken) *plpszToken = nullptr;
  if (pnLength) *pnLength = 0;
  if (!lpszCursor || nRemaining <= 0) return false;
  const void* hit = std::memchr(lpszCursor, delimiter, static_cast<size_t>(nRemaining));
  if (hit) {
    const int length = static_cast<int>(static_cast<LPCSTR>(hit) - lpszCursor);
    if (plpszToken && length > 0) *plpszToken = lpszCursor;
    if (pnLength) *pnLength = length;
    nRemaining -= length + 1;
    // A delimiter at the very end leaves nothing over, so "a;" gives one token and no empty second
    // one.
    lpszCursor = nRemaining > 0 ? lpszCursor + length + 1 : nullptr;
  } else {
    if (plpszToken) *plpszToken = lpszCursor;
    if (pnLength) *pnLength = nRemaining;
    lpszCursor = nullptr;
    nRemaining = 0;
  }
  return true;
}

LPSTR IXTrimBlanks(LPSTR lpszText) {
  if (!lpszText) return lpszText;
  size_t start = 0;
  while (lpszText[start] == ' ' || lpszText[start] == '\t') ++start;
  // The text moves to the front, NUL included, so the returned pointer is the one passed in. The
  // ranges overlap, hence memmove.
  if (start) std::memmove(lpszText, lpszText + start, std::strlen(lpszText + start) + 1);
  size_t end = std::strlen(lpszText);
  while (end > 1 && (lpszText[end - 1] == ' ' || lpszText[end - 1] == '\t')) lpszText[--end] = '\0';
  return lpszText;
}

// Cuts the text in place and returns pointers into it, so it must outlive them. With brackets on,
// "a,[b,c],d" split at ',' gives "a", "b,c" and "d". An empty text gives one empty part. A failure
// may leave the text already altered.
int IXSplitFields(LPSTR lpszText, char delimiter, bool bBrackets, LPSTR* plpszParts, int nCapacity) {
  if (!lpszText || !plpszParts || nCapacity <= 0) return -1;
  int count = 0;
  int depth = 0;
  LPSTR start = lpszText;
  for (LPSTR p = lpszText;; ++p) {
    if (bBrackets && *p == '[') {
      // Only the outermost brackets become blanks, which the trimming below removes from the ends
      // of a part; nested ones stay in it.
      if (depth++ == 0) *p = ' ';
      continue;
    }
    if (bBrackets && *p == ']' && depth > 0) {
      if (--depth == 0) *p = ' ';
      continue;
    }
    if (*p == '\0' || (*p == delimiter && depth == 0)) {
      if (*p == '\0' && depth > 0) return -1;
      if (count >= nCapacity) return -1;
      // The end must be noted now, because the next step overwrites *p with a NUL in either case.
      const bool end = *p == '\0';
      *p = '\0';
      plpszParts[count++] = start;
      if (end) break;
      start = p + 1;
    }
  }
  for (int i = 0; i < count; ++i) plpszParts[i] = IXTrimBlanks(plpszParts[i]);
  return count;
}

// Gives the byte length of the GB18030 character at nPos, which must be below nCount. The bytes 81
// 40 give 2 and 81 30 81 30 give 4. A lead byte with too few bytes after it counts as 1, so
// stepping by the result never passes nCount.
int IXCharLength(const BYTE* pText, int nPos, int nCount) {
  const BYTE b = pText[nPos];
  if (nPos + 2 <= nCount) {
    const BYTE c = pText[nPos + 1];
    if (b >= 0xA0 && b <= 0xFE) return 2;
    if (b >= 0x81 && b <= 0x9F && ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE))) return 2;
  }
  if (nPos + 4 <= nCount && b >= 0x81 && b <= 0xFE && pText[nPos + 1] >= '0' && pText[nPos + 1] <= '9') return 4;
  return 1;
}
