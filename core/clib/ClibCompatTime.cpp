#include "clib/ClibCompat.h"

#include "clib/ClibSecureRandom.h"
#include "foundation/Secret.h"

#include <sys/time.h>

#include <cstdlib>
#include <ctime>

INT64 clibGetCurrentTimeMs() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<INT64>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

DWORD clibElapsedMs(INT64 nLaterMs, INT64 nStartMs) {
  if (nLaterMs == 0 || nStartMs == 0) return 0;
  if (nLaterMs < nStartMs) nLaterMs = nStartMs;
  return static_cast<DWORD>(static_cast<UINT64>(nLaterMs - nStartMs));
}

DWORD clibClockSeconds() { return static_cast<DWORD>(std::clock() / 1000000); }

void clibRandomString(LPSTR lpszOut, int n) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  constexpr unsigned kLetters = 62;
  constexpr unsigned kUnbiased = 256 / kLetters * kLetters;  // bytes at or above are drawn again
  if (!lpszOut) return;
  if (n < 0) n = 0;
  // From the kernel, as every other unpredictable value here: two calls within a second
  // never repeat, and nothing else's generator moves.
  int filled = 0;
  unsigned char bytes[64];
  while (filled < n) {
    clibSecureRandom(bytes, sizeof bytes);
    for (unsigned char b : bytes) {
      if (b >= kUnbiased) continue;
      lpszOut[filled++] = kAlphabet[b % kLetters];
      if (filled == n) break;
    }
  }
  platform::secureWipe(bytes, sizeof bytes);
  lpszOut[n] = '\0';
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t seconds = tv.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
  lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
  lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
  lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec);
  lpSystemTime->wMilliseconds = static_cast<WORD>(tv.tv_usec / 1000);
}

BOOL SystemTimeToTime(const SYSTEMTIME* lpSystemTime, INT64* lpTime) {
  if (!lpSystemTime || !lpTime) return FALSE;
  struct tm t {};
  t.tm_year = lpSystemTime->wYear - 1900;
  t.tm_mon = lpSystemTime->wMonth - 1;
  t.tm_mday = lpSystemTime->wDay;
  t.tm_hour = lpSystemTime->wHour;
  t.tm_min = lpSystemTime->wMinute;
  t.tm_sec = lpSystemTime->wSecond;
  t.tm_wday = lpSystemTime->wDayOfWeek;
  t.tm_isdst = 0;
  *lpTime = static_cast<INT64>(mktime(&t));
  return TRUE;
}

BOOL clibCopyFileTime(const INT64* lpSource, INT64* lpTarget) {
  if (lpSource && lpTarget) *lpTarget = *lpSource;
  return TRUE;
}
