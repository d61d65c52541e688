#pragma once
// Dates as numbers YYYYMMDD, times of day as HHMMSS, the platform's seconds since 1970
// (broken down in the local time zone unless a routine says UTC), their texts, and the
// RFC 1123 date texts of HTTP. Writers take (out, size), terminate within it and return out.

#include "clib/ClibTypes.h"

#include <ctime>

struct CLIBDATEPARTS {
  WORD wYear;
  BYTE bMonth;
  BYTE bDay;
};

// ---- Clock readings ----
DWORD clibTickSeconds();  // processor time of the process, whole seconds
DWORD clibTickMs();  // the same seconds times 1000
DWORD clibGetCurrentDate();
DWORD clibGetCurrentTime();
void clibGetCurrentTimeOfDay(BYTE pHMS[3]);
void clibGetCurrentDateParts(CLIBDATEPARTS* pParts);
// FALSE on weekends, 1-7 October and 1-3 May; otherwise TRUE from 09:00 to 15:05 inclusive.
BOOL clibIsTradingTime();
namespace clib::detail {
BOOL IsTradingTimeAt(time_t tNow);  // the same for a given moment
}

// ---- Calendar arithmetic on date numbers ----
int clibDaysInYear(int nYear);
int clibDaysInMonth(int nYear, int nMonth);  // 0 for a month outside 1-12
DWORD clibAddDays(DWORD dwDate, int nDays);
DWORD clibSubtractDays(DWORD dwDate, int nDays);
// Days from b to a: positive when a is the later date.
int clibDaysBetween(DWORD a, DWORD b);
int clibDayOfWeek(DWORD dwDate);  // 0 Sunday .. 6, from the platform calendar
int clibDayOfWeekCalc(DWORD dwDate);  // counted from 1600-01-01; -1 outside 1600-4000
// Inside [start, end), a window that wraps past midnight when end < start.
BOOL clibInTimeRange(DWORD dwStart, DWORD dwEnd, DWORD dwValue);

// ---- Conversions ----
void clibLocalTime(struct tm* pTm, time_t t);
void clibGmTime(struct tm* pTm, time_t t);
DWORD clibTimeToDate(time_t t);
// Local fields to a time value; daylight saving is taken from the zone's rules.
time_t clibMakeTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);
time_t clibDateTimeToTime(DWORD dwDate, DWORD dwTime);

// ---- Texts ----
LPSTR clibTimeToText(time_t t, LPSTR lpszOut, int nSize);  // "2021-04-13 09:26:51"
LPSTR clibTimeToDateText(time_t t, LPSTR lpszOut, int nSize);  // "2021-04-13"
LPSTR clibTimeToTimeText(time_t t, LPSTR lpszOut, int nSize);  // "09:26:51"
LPSTR clibDateToText(DWORD dwDate, LPSTR lpszOut, int nSize);
LPSTR clibTimeNumberToText(DWORD dwTime, LPSTR lpszOut, int nSize);
// "09:26:51.123"; a stamp of 0 gives "".
LPSTR clibTimeMsToTimeText(INT64 nMs, LPSTR lpszOut, int nSize);
// "2021-04-13/09:26:51.123".
LPSTR clibTimeMsToText(INT64 nMs, LPSTR lpszOut, int nSize);
// "Tue, 13 Apr 2021 01:26:51 GMT".
LPSTR clibTimeToGmtText(time_t t, LPSTR lpszOut, int nSize);

// ---- Parsers ----
// "YYYY-MM-DD HH:MM:SS" as local time; 0 unless exactly that shape of numbers.
time_t clibTextToTime(LPCSTR lpszText);
DWORD clibParseDateNumber(LPCSTR lpszText);  // "2021-4-13" -> 20210413
DWORD clibParseTimeNumber(LPCSTR lpszText);  // "9:26:51" -> 92651
// RFC 1123 texts by fixed positions; 0 for a text without ','.
time_t clibParseGmtText(LPCSTR lpszText);
// The same token by token; 0 for a missing delimiter or an unknown name.
time_t clibParseGmtTextTokens(LPCSTR lpszText);
// "Apr 13 2021" (an unknown month counts 13); "09:26:51".
void clibParseBuildDate(LPCSTR lpszText, DWORD* pdwDate);
void clibParseBuildTime(LPCSTR lpszText, DWORD* pdwTime);
// YYMMDDHHMM.
DWORD clibBuildStamp(LPCSTR lpszDate, LPCSTR lpszTime);
LPSTR clibBuildStampText(LPCSTR lpszDate, LPCSTR lpszTime, LPSTR lpszOut, int nSize);
