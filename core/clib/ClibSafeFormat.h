#pragma once
// Bounded printf-style formatting for the whole portable core, the library's own small
// formatter with its "<null>" rule for strings, key-ordered sorts, decimal rounding and
// common divisors. Numbers are always written with a '.' decimal point.

#include "clib/ClibTypes.h"

#include <cstdarg>

#define CLIB_PRINTF(f, a) __attribute__((format(printf, f, a)))

// The full length of the formatted text (also when it was cut to nSize - 1 characters);
// nSize - 1 on a formatter error or a length of exactly nSize; 0 for a size below 1.
int clibSafeFormat(LPSTR lpBuffer, int nSize, LPCSTR lpszFormat, ...) CLIB_PRINTF(3, 4);
int clibSafeFormatV(LPSTR lpBuffer, int nSize, LPCSTR lpszFormat, va_list args) CLIB_PRINTF(3, 0);
// Appends to the terminated text in the buffer under the same rules for the rest of it;
// 0 with nothing written when no room is left.
int clibSafeFormatAppend(LPSTR lpBuffer, int nSize, LPCSTR lpszFormat, ...) CLIB_PRINTF(3, 4);

// Writes at *ppOutput and moves it to the terminator. Strings: a null one is "<null>",
// padded to the width with spaces, '0' (flag '0') or on the right (flag '-'). Returns the
// count written, or -1 as soon as the output would reach nLimit characters.
int clibFormatV(LPSTR* ppOutput, int nLimit, LPCSTR lpszFormat, va_list args);
int clibSprintf(LPSTR lpBuffer, LPCSTR lpszFormat, ...) CLIB_PRINTF(2, 3);
int clibVsprintf(LPSTR lpBuffer, LPCSTR lpszFormat, va_list args) CLIB_PRINTF(2, 0);
int clibSnprintf(LPSTR lpBuffer, int nLimit, LPCSTR lpszFormat, ...) CLIB_PRINTF(3, 4);
int clibVsnprintf(LPSTR lpBuffer, int nLimit, LPCSTR lpszFormat, va_list args) CLIB_PRINTF(3, 0);
int clibPrintf(LPCSTR lpszFormat, ...) CLIB_PRINTF(1, 2);
int clibVprintf(LPCSTR lpszFormat, va_list args) CLIB_PRINTF(1, 0);

// Reorders the values by their keys (not stable); the keys stay as they are. 32-bit keys
// are compared as unsigned numbers, 64-bit keys as signed ones.
void clibSortIntsByKey(int* pValues, const int* pKeys, int nCount, BOOL bAscending);
void clibSortIntsByKey64(int* pValues, const INT64* pKeys, int nCount, BOOL bAscending);
void clibSortPtrsByKey(LPVOID* pValues, const int* pKeys, int nCount, BOOL bAscending);
void clibSortPtrsByKey64(LPVOID* pValues, const INT64* pKeys, int nCount, BOOL bAscending);

// floor(x * 10^d + 0.5) / 10^d.
double clibRoundHalfUp(int nDecimals, double x);
// (x * 10^d + 0.5) truncated toward zero, / 10^d.
double clibRoundDecimals(int nDecimals, double x);
double clibFloorDecimals(int nDecimals, double x);
double clibCeilDecimals(int nDecimals, double x);
// x plus x * |r| in the direction of r (a ratio up to 0.00001 counts as negative), the
// change truncated at the d-th decimal after adding 0.5.
double clibAdjustByRatio(int nDecimals, double x, double dRatio);

// 1 when either value is below 2.
int clibGcd(int a, int b);
// a * b / gcd in 32-bit arithmetic (wraps silently).
int clibLcm(int a, int b);
int clibGcdArray(const int* pValues, int nCount);
int clibLcmArray(const int* pValues, int nCount);
