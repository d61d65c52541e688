#pragma once
// Converters between GBK (code page 936), GB18030 (54936), UTF-16 and UTF-8.
//
// Converters take (input, input length, output, output size) and return what they wrote,
// without a terminator; a null output counts only. Input that does not decode becomes '?'
// (or U+FFFD in UTF-16 and UTF-8) instead of being dropped or passed through as bytes
// that would be invalid in the target. GBK input also accepts GB18030 four-byte codes.

#include "clib/ClibTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_GBK = 936;
constexpr UINT CP_BIG5 = 950;
constexpr UINT CP_LATIN1_ALIAS = 1252;  // treated as GBK, as the core always did
constexpr UINT CP_GB18030 = 54936;
constexpr UINT CP_UTF8 = 65001;

// Code pages 0, 936 and 1252 encode to GBK, 54936 to GB18030 and 65001 to UTF-8; any other
// code page converts nothing (0). The flags and the default-character arguments are ignored.
int WideCharToMultiByte(UINT nCodePage, DWORD dwFlags, LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize,
                        LPCSTR lpDefaultChar = nullptr, BOOL* lpUsedDefault = nullptr);
int MultiByteToWideChar(UINT nCodePage, DWORD dwFlags, LPCSTR lpText, int nText, LPWSTR lpOut, int nOutSize);

// A negative length means up to the terminator (not converted).
int clibGbkToUtf16(LPCSTR lpText, int nText, LPWSTR lpOut, int nOutSize);
// Unmappable characters give '?'. When a two-byte code does not fit, the rest of the room
// is filled with spaces and the size returned.
int clibUtf16ToGbk(LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize);
// As clibUtf16ToGbk, with four-byte codes for what GBK lacks.
int clibUtf16ToGb18030(LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize);
// A sequence cut by the end of the input ends the conversion; characters above U+FFFF
// become surrogate pairs. A length of 0 or less is reported and gives 0.
int clibUtf8ToUtf16(LPCSTR lpText, int nText, LPWSTR lpOut, int nOutSize);
// Surrogate pairs give one four-byte sequence; a lone surrogate gives U+FFFD.
int clibUtf16ToUtf8(LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize);
int clibGbkToUtf8(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize);
int clibUtf8ToGbk(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize);

// Conversions through UTF-16; a non-empty output is always terminated, and a character
// is never cut by the terminator.
int clibUtf8ToCodePage(LPCSTR lpText, int nText, UINT nCodePage, LPSTR lpOut, int nOutSize);
int clibCodePageToUtf8(LPCSTR lpText, int nText, UINT nCodePage, LPSTR lpOut, int nOutSize);
int clibConvertCodePage(LPCSTR lpText, int nText, UINT nFrom, LPSTR lpOut, int nOutSize, UINT nTo);
int clibUtf8ToCodePageStr(LPCSTR lpText, UINT nCodePage, LPSTR lpOut, int nOutSize);
int clibCodePageToUtf8Str(LPCSTR lpText, UINT nCodePage, LPSTR lpOut, int nOutSize);
int clibConvertCodePageStr(LPCSTR lpText, UINT nFrom, LPSTR lpOut, int nOutSize, UINT nTo);

// Terminated conversions with code page 0 of a NUL-terminated text; the output is always
// terminated within its size. They return the length without the terminator.
int clibWideToMultiByteZ(LPCWSTR lpWide, LPSTR lpOut, int nOutSize);
int clibMultiByteToWideZ(LPCSTR lpText, LPWSTR lpOut, int nOutSize);

// Big5 has no table here: these copy the text unchanged (see the implementation for the
// exact room rules).
int clibGbkToBig5(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize);
int clibBig5ToGbk(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize);
void clibConvertGbkBig5(LPSTR lpText, int nSize, UINT nFrom, UINT nTo, BOOL bFlag);
