#pragma once
// Numbers, versions, flags, colours and rectangles as the short texts that settings,
// profiles and protocol fields carry. Writers take (out, size), always terminate within it
// and return out; numbers are written with a '.' decimal point in every locale.

#include "clib/ClibTypes.h"

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};

// ---- Integers to text ----
LPSTR clibByteToStr(BYTE value, LPSTR lpszOut, int nSize);  // "%d"
LPSTR clibUIntToStr(UINT value, LPSTR lpszOut, int nSize);  // "%u"
LPSTR clibULongToStr(ULONG value, LPSTR lpszOut, int nSize);  // "%lu", 32 bits
// "%d", or a literal '+' before "%d" with bSign (so -5 gives "+-5").
LPSTR clibIntToStr(int value, BOOL bSign, LPSTR lpszOut, int nSize);
LPSTR clibShortToStr(short value, BOOL bSign, LPSTR lpszOut, int nSize);
// "%llu" of the 64 bits (so -1 gives 18446744073709551615), or "+%lld" with bSign.
LPSTR clibLongToStr(INT64 value, BOOL bSign, LPSTR lpszOut, int nSize);
LPSTR clibInt64ToStr(INT64 value, BOOL bSign, LPSTR lpszOut, int nSize);
LPSTR clibHexDwordToStr(DWORD value, LPSTR lpszOut, int nSize);  // "0X%X"
// n decimals; with bSign a '+' before positive values.
LPSTR clibFloatToStr(int nDecimals, float value, BOOL bSign, LPSTR lpszOut, int nSize);
LPSTR clibDoubleToStr(int nDecimals, double value, BOOL bSign, LPSTR lpszOut, int nSize);

// ---- Text to integers ----
// Optional blanks and sign, digits up to the first other character. 0 for null.
LONG clibSafeAtol(LPCSTR lpszText);
LONG clibAtol(LPCSTR lpszText);
// Spaces around dropped; "0X" hexadecimal (digits not validated), else decimal. 0 for null.
LONG clibStrToLong(LPCSTR lpszText);
// As clibStrToLong in 64 bits; decimal: '+' skipped, each '-' negates, every other
// character taken as a digit without validation.
INT64 clibStrToInt64(LPCSTR lpszText);
// As clibStrToInt64 without signs: every character is a digit.
UINT64 clibStrToUInt64(LPCSTR lpszText);
// The first nLength hex digits (fewer when the text ends first), high byte first.
DWORD clibHexToDWORD(LPCSTR lpszText, int nLength);
// Comma-separated numbers; empty tokens are skipped but counted against the capacity.
// -1 when the tokens exceed nCapacity or reach 64.
int clibParseIntList(LPCSTR lpszText, int* pValues, int nCapacity);
int clibParseLongList(LPCSTR lpszText, LONG* pValues, int nCapacity);
// "[v,v,...]" with "%08X" (bHex) or "%d" / "%u"; a short output holds a cut list.
LPSTR clibFormatIntArray(const int* pValues, int nCount, BOOL bHex, LPSTR lpszOut, int nSize);
LPSTR clibFormatUIntArray(const UINT* pValues, int nCount, BOOL bHex, LPSTR lpszOut, int nSize);

// ---- Rounding and scaling ----
// |value| * 10^n + 0.5 truncated, with the value's sign.
int clibRoundToInt(int nDecimals, double value);
int clibRoundFloatToInt(int nDecimals, float value);
double clibIntToDoubleScaled(int value, int nDecimals);
float clibIntToFloatScaled(int value, int nDecimals);

// ---- Versions ----
// Version word: major in bits 8-15, minor in 0-7. Packed: build in 16-31 as well.
LPSTR clibFormatVersion(WORD wVersion, int nBuild, LPSTR lpszOut, int nSize);  // "6.05.12"
LPSTR clibFormatPackedVersion(DWORD dwVersion, LPSTR lpszOut, int nSize);
WORD clibVersionFromFloat(double x);  // 2.05 gives major 2, minor 5
// "major.minor.build"; a one-digit minor counts tens ("1.5" is minor 50). More than three
// parts give 0.
DWORD clibParseVersion(LPCSTR lpszText);
// Negative when a is older: the difference of the first differing part.
int clibCompareVersion(DWORD a, DWORD b);

// ---- Flags, colours and geometry ----
// TRUE for "YES" or "TRUE" in any case, or exactly "1".
BOOL clibTextToBool(LPCSTR lpszText);
LPSTR clibBoolToText(BOOL bValue, LPSTR lpszOut, int nSize);  // "YES" / "NO"
// Colour: red in bits 0-7, green 8-15, blue 16-23, an extra byte in 24-31. Texts:
// "RGB(r,g,b)", "RRGGBB" or "XXRRGGBB", an optional "0X" before; anything else gives 0.
DWORD clibTextToColor(LPCSTR lpszText);
LPSTR clibColorToText(DWORD dwColor, LPSTR lpszOut, int nSize);
// "left,right,top,bottom" (in this order).
LPSTR clibRectToText(const RECT& rect, LPSTR lpszOut, int nSize);
// Fields the text does not supply are 0.
RECT clibTextToRect(LPCSTR lpszText);
LPSTR clibPointToText(const POINT& point, LPSTR lpszOut, int nSize);
LPSTR clibSizeToText(const SIZE& size, LPSTR lpszOut, int nSize);
POINT clibTextToPoint(LPCSTR lpszText);
SIZE clibTextToSize(LPCSTR lpszText);
