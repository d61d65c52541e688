#pragma once
// Helpers of the IX module shared by the dictionary and the data sets: build stamps and
// date-time texts, and the in-place code-page step of field captions. Stateless; any thread.

#include "clib/ClibTypes.h"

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
