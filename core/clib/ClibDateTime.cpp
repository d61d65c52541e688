#include "clib/ClibDateTime.h"

#include "clib/ClibBlanks.h"
#include "clib/ClibSafeFormat.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/time.h>
#include <vector>

namespace {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Year(DWORD d) { return static_cast<int>(d / 10000); }
int Month(DWORD d) { return static_cast<int>(d / 100 % 100); }
int Day(DWORD d) { return static_cast<int>(d % 100); }
DWORD MakeDate(int y, int m, int d) { return static_cast<DWORD>(y * 10000 + m * 100 + d); }

// 1-based day of the year; months outside 1-12 count as far as the table goes.
int DayOfYear(DWORD date) {
  int y = Year(date), m = Month(date), n = Day(date);
  for (int i = 1; i < m && i <= 12; ++i) n += clibDaysInMonth(y, i);
  return n;
}

DWORD FromDayOfYear(int y, int doy) {
  int m = 1;
  while (m < 12 && doy > clibDaysInMonth(y, m)) doy -= clibDaysInMonth(y, m++);
  return MakeDate(y, m, doy);
}

// Days since the start of year 1 up to the date's year, plus its day of the year.
long long Ordinal(DWORD date) {
  long long y = Year(date) - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + DayOfYear(date);
}

int LookupName(const char* const* names, int count, const std::string& text) {
  for (int i = 0; i < count; ++i)
    if (strcasecmp(names[i], text.c_str()) == 0) return i;
  return -1;
}

std::vector<std::string> SplitAt(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

int Number(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }

// Three numbers at sep, each kept to 16 bits; missing ones 0, more than three give nothing.
bool ThreeNumbers(LPCSTR lpszText, char sep, int out[3], bool exact) {
  out[0] = out[1] = out[2] = 0;
  if (!lpszText) return false;
  std::vector<std::string> parts = SplitAt(lpszText, sep);
  if (parts.size() > 3 || (exact && parts.size() != 3)) return false;
  for (size_t i = 0; i < parts.size(); ++i) out[i] = static_cast<WORD>(Number(parts[i]));
  return true;
}

struct tm Fields(int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

time_t LocalFields(int y, int mo, int d, int h, int mi, int s) {
  struct tm t = Fields(y, mo, d, h, mi, s);
  // Let the zone's rules decide: forcing standard time would put summer times an hour off.
  t.tm_isdst = -1;
  return mktime(&t);
}

time_t UtcFields(int y, int mo, int d, int h, int mi, int s) {
  struct tm t = Fields(y, mo, d, h, mi, s);
  return timegm(&t);
}

struct tm Now() {
  struct tm t {};
  clibLocalTime(&t, time(nullptr));
  return t;
}

using clib::detail::IsBlank;
using clib::detail::TrimBlanks;

}  // namespace

// ---- Clock readings ----

DWORD clibTickSeconds() { return static_cast<DWORD>(clock() / CLOCKS_PER_SEC); }
DWORD clibTickMs() { return clibTickSeconds() * 1000; }

DWORD clibGetCurrentDate() {
  struct tm t = Now();
  return MakeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

DWORD clibGetCurrentTime() {
  struct tm t = Now();
  return static_cast<DWORD>(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec);
}

void clibGetCurrentTimeOfDay(BYTE pHMS[3]) {
  if (!pHMS) return;
  struct tm t = Now();
  pHMS[0] = static_cast<BYTE>(t.tm_hour);
  pHMS[1] = static_cast<BYTE>(t.tm_min);
  pHMS[2] = static_cast<BYTE>(t.tm_sec);
}

void clibGetCurrentDateParts(CLIBDATEPARTS* pParts) {
  if (!pParts) return;
  struct tm t = Now();
  pParts->wYear = static_cast<WORD>(t.tm_year + 1900);
  pParts->bMonth = static_cast<BYTE>(t.tm_mon + 1);
  pParts->bDay = static_cast<BYTE>(t.tm_mday);
}

BOOL clib::detail::IsTradingTimeAt(time_t tNow) {
  struct tm t {};
  clibLocalTime(&t, tNow);
  if (t.tm_wday == 0 || t.tm_wday == 6) return FALSE;
  int month = t.tm_mon + 1;
  if (month == 10 && t.tm_mday <= 7) return FALSE;
  if (month == 5 && t.tm_mday <= 3) return FALSE;
  int minutes = t.tm_hour * 60 + t.tm_min - 540;
  return minutes >= 0 && minutes <= 365;
}

BOOL clibIsTradingTime() { return clib::detail::IsTradingTimeAt(time(nullptr)); }

// ---- Calendar arithmetic ----

int clibDaysInYear(int nYear) { return IsLeap(nYear) ? 366 : 365; }

int clibDaysInMonth(int nYear, int nMonth) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (nMonth < 1 || nMonth > 12) return 0;
  return nMonth == 2 && IsLeap(nYear) ? 29 : kDays[nMonth - 1];
}

DWORD clibAddDays(DWORD dwDate, int nDays) {
  if (nDays == 0) return dwDate;
  if (nDays < 0) return clibSubtractDays(dwDate, nDays == INT32_MIN ? INT32_MAX : -nDays);
  int y = Year(dwDate);
  long long doy = static_cast<long long>(DayOfYear(dwDate)) + nDays;
  while (doy > clibDaysInYear(y)) doy -= clibDaysInYear(y++);
  return FromDayOfYear(y, static_cast<int>(doy));
}

DWORD clibSubtractDays(DWORD dwDate, int nDays) {
  if (nDays == 0) return dwDate;
  if (nDays < 0) return clibAddDays(dwDate, nDays == INT32_MIN ? INT32_MAX : -nDays);
  int y = Year(dwDate);
  long long doy = static_cast<long long>(DayOfYear(dwDate)) - nDays;
  while (doy < 1) doy += clibDaysInYear(--y);
  return FromDayOfYear(y, static_cast<int>(doy));
}

int clibDaysBetween(DWORD a, DWORD b) { return static_cast<int>(Ordinal(a) - Ordinal(b)); }

int clibDayOfWeek(DWORD dwDate) {
  time_t t = LocalFields(Year(dwDate), Month(dwDate), Day(dwDate), 12, 0, 0);
  struct tm out {};
  clibLocalTime(&out, t);
  return out.tm_wday;
}

int clibDayOfWeekCalc(DWORD dwDate) {
  int y = Year(dwDate), m = Month(dwDate), d = Day(dwDate);
  if (y < 1600 || y > 4000 || m < 1 || m > 12 || d < 1 || d > 31) return -1;
  long long days = Ordinal(dwDate) - Ordinal(16000101);
  return static_cast<int>((days + 6) % 7);
}

BOOL clibInTimeRange(DWORD dwStart, DWORD dwEnd, DWORD dwValue) {
  if (dwEnd < dwStart) return dwValue >= dwStart || dwValue < dwEnd;
  return dwStart <= dwValue && dwValue < dwEnd;
}

// ---- Conversions ----

void clibLocalTime(struct tm* pTm, time_t t) {
  if (!pTm) return;
  std::memset(pTm, 0, sizeof(*pTm));
  localtime_r(&t, pTm);
}

void clibGmTime(struct tm* pTm, time_t t) {
  if (!pTm) return;
  std::memset(pTm, 0, sizeof(*pTm));
  gmtime_r(&t, pTm);
}

DWORD clibTimeToDate(time_t t) {
  struct tm tm {};
  clibLocalTime(&tm, t);
  return MakeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

time_t clibMakeTime(int y, int mo, int d, int h, int mi, int s) { return LocalFields(y, mo, d, h, mi, s); }

time_t clibDateTimeToTime(DWORD dwDate, DWORD dwTime) {
  return LocalFields(Year(dwDate), Month(dwDate), Day(dwDate), static_cast<int>(dwTime / 10000),
                     static_cast<int>(dwTime / 100 % 100), static_cast<int>(dwTime % 100));
}

// ---- Texts ----

LPSTR clibTimeToText(time_t t, LPSTR o, int n) {
  struct tm tm {};
  clibLocalTime(&tm, t);
  clibSafeFormat(o, n, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                 tm.tm_min, tm.tm_sec);
  return o;
}

LPSTR clibTimeToDateText(time_t t, LPSTR o, int n) {
  struct tm tm {};
  clibLocalTime(&tm, t);
  clibSafeFormat(o, n, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return o;
}

LPSTR clibTimeToTimeText(time_t t, LPSTR o, int n) {
  struct tm tm {};
  clibLocalTime(&tm, t);
  clibSafeFormat(o, n, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return o;
}

LPSTR clibDateToText(DWORD d, LPSTR o, int n) {
  clibSafeFormat(o, n, "%04d-%02d-%02d", Year(d), Month(d), Day(d));
  return o;
}

LPSTR clibTimeNumberToText(DWORD t, LPSTR o, int n) {
  clibSafeFormat(o, n, "%02d:%02d:%02d", static_cast<int>(t / 10000), static_cast<int>(t / 100 % 100),
                 static_cast<int>(t % 100));
  return o;
}

LPSTR clibTimeMsToTimeText(INT64 nMs, LPSTR o, int n) {
  if (nMs == 0) {
    if (o && n > 0) o[0] = '\0';
    return o;
  }
  struct tm tm {};
  clibLocalTime(&tm, static_cast<time_t>(nMs / 1000));
  clibSafeFormat(o, n, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(nMs % 1000));
  return o;
}

LPSTR clibTimeMsToText(INT64 nMs, LPSTR o, int n) {
  struct tm tm {};
  clibLocalTime(&tm, static_cast<time_t>(nMs / 1000));
  clibSafeFormat(o, n, "%04d-%02d-%02d/%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                 tm.tm_min, tm.tm_sec, static_cast<int>(nMs % 1000));
  return o;
}

LPSTR clibTimeToGmtText(time_t t, LPSTR o, int n) {
  struct tm tm {};
  clibGmTime(&tm, t);
  clibSafeFormat(o, n, "%s, %d %s %d %02d:%02d:%02d GMT", kDayNames[tm.tm_wday % 7], tm.tm_mday,
                 kMonthNames[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return o;
}

// ---- Parsers ----

time_t clibTextToTime(LPCSTR lpszText) {
  if (!lpszText) return 0;
  std::vector<std::string> halves = SplitAt(lpszText, ' ');
  if (halves.size() != 2) return 0;
  int d[3], t[3];
  if (!ThreeNumbers(halves[0].c_str(), '-', d, true) || !ThreeNumbers(halves[1].c_str(), ':', t, true)) return 0;
  return LocalFields(d[0], d[1], d[2], t[0], t[1], t[2]);
}

DWORD clibParseDateNumber(LPCSTR lpszText) {
  int p[3];
  if (!ThreeNumbers(lpszText, '-', p, false)) return 0;
  return static_cast<DWORD>(p[0] * 10000 + p[1] * 100 + p[2]);
}

DWORD clibParseTimeNumber(LPCSTR lpszText) {
  int p[3];
  if (!ThreeNumbers(lpszText, ':', p, false)) return 0;
  return static_cast<DWORD>(p[0] * 10000 + p[1] * 100 + p[2]);
}

time_t clibParseGmtText(LPCSTR lpszText) {
  if (!lpszText) return 0;
  std::string s = lpszText;
  size_t comma = s.find(',');
  if (comma == std::string::npos) return 0;
  s = TrimBlanks(s.substr(comma + 1));
  int day = Number(s.substr(0, 2));
  int month = s.size() > 3 ? LookupName(kMonthNames, 12, s.substr(3, 3)) + 1 : 0;
  if (month <= 0) month = 1;
  s = s.size() > 6 ? s.substr(6) : "";
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  s = s.substr(b);
  size_t blank = s.find_first_of(" \t");
  int year = 2000;
  std::string time;
  if (blank != std::string::npos) {
    year = Number(s.substr(0, blank));
    time = s.substr(blank + 1);
  }
  auto field = [&time](size_t at) { return at < time.size() ? Number(time.substr(at, 2)) : 0; };
  return UtcFields(year, month, day, field(0), field(3), field(6));
}

time_t clibParseGmtTextTokens(LPCSTR lpszText) {
  if (!lpszText) return 0;
  const char* p = lpszText;
  bool ok = true;
  auto next = [&](char delim) {
    while (IsBlank(*p)) ++p;
    const char* end = std::strchr(p, delim);
    if (!end) {
      ok = false;
      return std::string();
    }
    std::string token(p, static_cast<size_t>(end - p));
    p = end + 1;
    return token;
  };
  std::string dayName = next(',');
  std::string day = next(' ');
  std::string monthName = next(' ');
  std::string year = next(' ');
  std::string hour = next(':');
  std::string minute = next(':');
  std::string second = next(' ');
  if (!ok) return 0;
  int month = LookupName(kMonthNames, 12, monthName);
  if (LookupName(kDayNames, 7, TrimBlanks(dayName)) < 0 || month < 0) return 0;
  return UtcFields(Number(year), month + 1, Number(day), Number(hour), Number(minute), Number(second));
}

void clibParseBuildDate(LPCSTR lpszText, DWORD* pdwDate) {
  if (!pdwDate) return;
  *pdwDate = 0;
  if (!lpszText) return;
  std::string s(lpszText, strnlen(lpszText, MAX_PATH - 1));
  size_t blank = s.find(' ');
  if (blank == std::string::npos) return;
  int month = LookupName(kMonthNames, 12, s.substr(0, blank)) + 1;
  if (month <= 0) month = 13;
  size_t dayAt = s.find_first_not_of(' ', blank);
  size_t dayEnd = dayAt == std::string::npos ? std::string::npos : s.find(' ', dayAt);
  if (dayEnd == std::string::npos) {
    *pdwDate = static_cast<DWORD>(month * 100);
    return;
  }
  int day = Number(s.substr(dayAt, dayEnd - dayAt));
  size_t yearAt = s.find_first_not_of(' ', dayEnd);
  int year = yearAt == std::string::npos ? 0 : Number(s.substr(yearAt));
  // Unsigned arithmetic: a text may hold any number, and the result only wraps.
  *pdwDate = static_cast<DWORD>(year) * 10000u + static_cast<DWORD>(month) * 100u + static_cast<DWORD>(day);
}

void clibParseBuildTime(LPCSTR lpszText, DWORD* pdwTime) {
  if (!pdwTime) return;
  *pdwTime = 0;
  if (!lpszText || !std::strchr(lpszText, ':')) return;
  std::vector<std::string> parts = SplitAt(lpszText, ':');
  int h = Number(parts[0]);
  int m = parts.size() > 1 ? Number(parts[1]) : 0;
  int s = parts.size() > 2 ? Number(parts[2]) : 0;
  *pdwTime = static_cast<DWORD>(h) * 10000u + static_cast<DWORD>(m) * 100u + static_cast<DWORD>(s);
}

DWORD clibBuildStamp(LPCSTR lpszDate, LPCSTR lpszTime) {
  DWORD date = 0, time = 0;
  clibParseBuildDate(lpszDate, &date);
  clibParseBuildTime(lpszTime, &time);
  return (date % 1000000) * 10000 + time / 100;
}

LPSTR clibBuildStampText(LPCSTR lpszDate, LPCSTR lpszTime, LPSTR o, int n) {
  // Unsigned: read as a signed number every stamp from 2022 on would come out negative.
  clibSafeFormat(o, n, "%u", clibBuildStamp(lpszDate, lpszTime));
  return o;
}
