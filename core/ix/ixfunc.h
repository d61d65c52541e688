#pragma once
// Helpers of the IX module shared by the dictionary and the data sets: build stamps and
// date-time texts, and the in-place code-page step of field captions. Stateless; any thread.

#include "clib/ClibTypes.h"
#include "crypto/CBlowfishContext.h"

#include <string>

// "Apr 13 2021" -> 20210413. The month name is matched without regard to case; an unknown
// name counts as month 13. Without a blank after the month the result is 0, without one
// after the day it is month x 100. At most 259 characters are looked at.
DWORD IXParseBuildDate(LPCSTR lpszText, DWORD* pdwDate = nullptr);
// "09:26:51" -> 92651; blanks after each colon are skipped. Without a colon the result is 0,
// without a second one the seconds count as 0.
DWORD IXParseBuildTime(LPCSTR lpszText, DWORD* pdwTime = nullptr);
// "2021-04-13 09:26:51" as local time with daylight saving off (as the stamps were always
// made, so the same text gives the same stamp in every season); the low 32 bits of the
// seconds since 1970. 0 unless the text is exactly two parts of three numbers each.
DWORD IXParseDateTime(LPCSTR lpszText);
// Local calendar fields with daylight saving off, as IXParseDateTime converts them.
DWORD IXMakeLocalTimeNoDst(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);

// Converts a NUL-terminated text between code pages 936 and 950 in place. Only those two
// pairs act (whatever the direction flag), and as there is no Big5 table the bytes stay as
// they are; a text without its NUL inside nSize bytes is emptied instead of being read past
// its buffer. Any other pair leaves the text untouched.
void IXConvertGbkBig5(LPSTR lpszText, int nSize, UINT nFromCodePage, UINT nToCodePage, BOOL bDirection);

// Formats a failure text into the IX trace while it is on, and gives false so that an
// operation can end with "return IXTraceFailure(...)". The text is not kept.
bool IXTraceFailure(LPCSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));

// A decimal number at the start of a text as the dictionary files are read: leading blanks,
// an optional sign, digits; anything after is ignored. Null or no digits give 0; values
// saturate far beyond 32 bits, so callers take the low bits they need.
INT64 IXParseDecimal(LPCSTR lpszText);

// The version line that may open an IX text: "IX,", the package options under their wire
// key kIXOptionsKey, the struct name, the line end. Readers match the key ignoring case.
// The one place the wire key is spelt: peers send and expect exactly these four bytes
// (upper-case letters, no terminator on the wire), so they stand here as the bytes they are.
#define IX_OPTIONS_KEY "\x53\x50\x45\x43"
inline constexpr char kIXOptionsKey[] = IX_OPTIONS_KEY;
std::string IXVersionLine(DWORD dwPkgOpt, LPCSTR lpszStructName, LPCSTR lpszLineEnd);

// ---- Value codec --------------------------------------------------------------------------
// The escape step every IX value passes: bytes 0x00-0x0F, "\" and "|" become "\" and a
// letter, so that values never hold a separator or a line end. Both give -1 when the output
// does not fit; IXEscape needs room for its NUL, IXUnescape writes none.
int IXEscape(const BYTE* pSource, int nCount, LPSTR lpszDest, int nCapacity);
int IXUnescape(LPCSTR lpszSource, int nCount, BYTE* pDest, int nCapacity);
int IXUnescapeStr(LPCSTR lpszSource, BYTE* pDest, int nCapacity);

// Base64 with "=" padding (foundation/Base64.h, group rules). Encoding needs room for the
// NUL; decoding counts positions past the end as "=", so a cut final group reads as a padded
// one. -1 when it does not fit, a group holds more than two "=", a "=" stands anywhere but at
// the end of the last group, or a character lies outside the alphabet.
int IXBase64Encode(const BYTE* pSource, int nCount, LPSTR lpszDest, int nCapacity);
int IXBase64Decode(LPCSTR lpszSource, int nCount, BYTE* pDest, int nCapacity);
int IXBase64DecodeStr(LPCSTR lpszSource, BYTE* pDest, int nCapacity);

// The cipher of secure values (ECB, little-endian block halves). Its key is a setting whose
// default is the key every peer uses; IXSetValueKey replaces it for the whole process and
// must run before any data set encodes.
bool IXValueEncrypt(BYTE* pBuffer, int nLength);
bool IXValueDecrypt(BYTE* pBuffer, int nLength);
void IXSetValueKey(const BYTE* pKey, int nLength);

// A Blowfish context of the codec's kind (ECB, little-endian halves) for callers with keys
// of their own; an unkeyed context refuses to encipher.
using IXBlowfishContext = CBlowfishContext;
void IXBlowfishInit(IXBlowfishContext& context);
void IXBlowfishSetKey(IXBlowfishContext& context, const BYTE* pKey, int nLength);
bool IXBlowfishEncrypt(const IXBlowfishContext& context, BYTE* pBuffer, int nLength);
bool IXBlowfishDecrypt(const IXBlowfishContext& context, BYTE* pBuffer, int nLength);

// Code pages 936 and 950 share their bytes here (there is no Big5 table): both copy the
// text (-1 = up to its NUL) and append a NUL; 0 when nothing was written.
int IXBig5ToGbk(LPCSTR lpszSource, int nLength, LPSTR lpszDest, int nCapacity);
int IXGbkToBig5(LPCSTR lpszSource, int nLength, LPSTR lpszDest, int nCapacity);

// The 4X digit form: three decimal digits per byte, shifted so the text is not plain.
LPSTR IXEncode4X(LPCSTR lpszText, LPSTR lpszDest, int nCapacity);
LPSTR IXDecode4X(LPCSTR lpszDigits, LPSTR lpszDest, int nCapacity);

void IXBytesToHex(const BYTE* pSource, int nCount, LPSTR lpszDest);
void IXHexToBytes(LPCSTR lpszDigits, int nCount, BYTE* pDest);
// Value of one hexadecimal digit as peers compute it: no check, any byte gives a number.
int IXHexDigit(BYTE c);

const BYTE* IXMemChr(const BYTE* pBytes, int nCount, BYTE value);
const BYTE* IXMemSearch(const BYTE* pBytes, int nCount, LPCSTR lpszPattern);
// Takes the next token before a delimiter; cursor and count move on (cursor null at the end).
bool IXNextToken(LPCSTR& lpszCursor, int& nRemaining, char delimiter, LPCSTR* plpszToken, int* pnLength);
// Cuts a text in place at the delimiter (not inside [ ] groups with bBrackets) and trims the
// parts; the part count, or -1 when more than nCapacity parts or an unclosed group.
int IXSplitFields(LPSTR lpszText, char delimiter, bool bBrackets, LPSTR* plpszParts, int nCapacity);
LPSTR IXTrimBlanks(LPSTR lpszText);

// Length in bytes of the character at a position under the GBK lead/trail rule: 1, 2 or 4.
int IXCharLength(const BYTE* pText, int nPos, int nCount);
