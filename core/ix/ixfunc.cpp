/*
 * Turns short texts into numbers and stamps, checks captions for their NUL, and builds the trace
 * text and the version line. The two build-stamp parsers share one path: Bounded limits the input,
 * find and SkipRepeated cut it into pieces, and LeadingNumber reads a piece without minding what
 * follows it. IXParseDateTime is stricter: ThreeNumbers must accept both halves before
 * IXMakeLocalTimeNoDst makes the stamp. Bad input gives a number such as 0, not an error, so a
 * caller cannot tell it from a real zero.
 */
#include "ix/ixfunc.h"

#include "clib/IXTrace.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

constexpr size_t kMaxStampText = 259;

// A null text becomes an empty view, so the build-stamp parsers find no separator in it and end
// with 0 without a null test of their own.
std::string_view Bounded(LPCSTR lpszText) {
  if (!lpszText) return {};
  return std::string_view(lpszText, strnlen(lpszText, kMaxStampText));
}

// The decimal number at the start of a text (atoi rules: sign, digits, anything after).
long LeadingNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Digits are skipped once the value has nine of them, so it stays below 1000000000 and cannot
    // overflow: "1234567890" gives 123456789.
    if (value < 100000000) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

int MonthOfName(std::string_view name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    // The length is tested first because a view has no NUL of its own; it also makes "Ap" and
    // "April" unknown names.
    if (name.size() == 3 && strncasecmp(name.data(), kMonths[i], 3) == 0) return i + 1;
  }
  return 13;
}

// From a start inside the text the result is at most text.size(), which substr still accepts; one
// step more and it would throw.
size_t SkipRepeated(std::string_view text, size_t pos, char blank) {
  while (pos < text.size() && text[pos] == blank) ++pos;
  return pos;
}

// Splits a text at a delimiter into exactly three runs of digits.
bool ThreeNumbers(std::string_view text, char delimiter, int out[3]) {
  for (int i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? text.find(delimiter) : text.size();
    // An empty run is refused, and nine digits are the most that LeadingNumber reads in full and
    // an int holds. The third run takes all that is left, so "2021-04-13-1" fails on the dash in
    // "13-1".
    if (end == std::string_view::npos || end == 0 || end > 9) return false;
    const std::string_view part = text.substr(0, end);
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    out[i] = static_cast<int>(LeadingNumber(part));
    text = i < 2 ? text.substr(end + 1) : std::string_view();
  }
  return true;
}

}  // namespace

DWORD IXParseBuildDate(LPCSTR lpszText, DWORD* pdwDate) {
  const std::string_view text = Bounded(lpszText);
  DWORD result = 0;
  const size_t monthEnd = text.find(' ');
  if (monthEnd != std::string_view::npos) {
    const int month = MonthOfName(text.substr(0, monthEnd));
    // Compilers pad a one-digit day with a second blank: in "Apr  3 2021" the month ends at 3, the
    // day starts at 5, and the result is 20210403.
    const size_t dayStart = SkipRepeated(text, monthEnd, ' ');
    const size_t dayEnd = text.find(' ', dayStart);
    if (dayEnd == std::string_view::npos) {
      result = static_cast<DWORD>(month * 100);
    } else {
      const long day = LeadingNumber(text.substr(dayStart, dayEnd - dayStart));
      const long year = LeadingNumber(text.substr(SkipRepeated(text, dayEnd, ' ')));
      result = static_cast<DWORD>(year * 10000 + month * 100 + day);
    }
  }
  if (pdwDate) *pdwDate = result;
  return result;
}

DWORD IXParseBuildTime(LPCSTR lpszText, DWORD* pdwTime) {
  const std::string_view text = Bounded(lpszText);
  DWORD result = 0;
  const size_t first = text.find(':');
  if (first != std::string_view::npos) {
    const long hours = LeadingNumber(text.substr(0, first));
    const size_t minuteStart = SkipRepeated(text, first + 1, ' ');
    const size_t second = text.find(':', minuteStart);
    // No cut at the second colon is needed, since LeadingNumber stops there by itself.
    const long minutes = LeadingNumber(text.substr(minuteStart));
    long seconds = 0;
    if (second != std::string_view::npos) seconds = LeadingNumber(text.substr(SkipRepeated(text, second + 1, ' ')));
    result = static_cast<DWORD>(hours * 10000 + minutes * 100 + seconds);
  }
  if (pdwTime) *pdwTime = result;
  return result;
}

DWORD IXMakeLocalTimeNoDst(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) {
  struct tm parts = {};
  // struct tm counts years from 1900 and months from 0. The fields come in without a range check
  // and mktime carries any excess over, so January 32 becomes February 1.
  parts.tm_year = nYear - 1900;
  parts.tm_mon = nMonth - 1;
  parts.tm_mday = nDay;
  parts.tm_hour = nHour;
  parts.tm_min = nMinute;
  parts.tm_sec = nSecond;
  parts.tm_isdst = 0;
  const time_t value = mktime(&parts);
  // A failed mktime gives -1, which comes out here as 0xFFFFFFFF and not as 0.
  return static_cast<DWORD>(static_cast<UINT64>(value) & 0xFFFFFFFFu);
}

DWORD IXParseDateTime(LPCSTR lpszText) {
  if (!lpszText) return 0;
  std::string_view text(lpszText, strnlen(lpszText, kMaxStampText));
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view datePart = text.substr(0, blank);
  const std::string_view timePart = text.substr(blank + 1);
  // Only one blank may stand in the text, so two blanks between date and time give 0.
  if (timePart.find(' ') != std::string_view::npos) return 0;
  int date[3];
  int time[3];
  if (!ThreeNumbers(datePart, '-', date) || !ThreeNumbers(timePart, ':', time)) return 0;
  return IXMakeLocalTimeNoDst(date[0], date[1], date[2], time[0], time[1], time[2]);
}

void IXConvertGbkBig5(LPSTR lpszText, int nSize, UINT nFromCodePage, UINT nToCodePage, BOOL /*bDirection*/) {
  if (!lpszText || nSize <= 0) return;
  const bool pair = (nFromCodePage == 936 && nToCodePage == 950) || (nFromCodePage == 950 && nToCodePage == 936);
  if (!pair) return;
  // strnlen gives nSize when it meets no NUL. The write to the first byte stays inside the buffer
  // because nSize is at least 1 here.
  if (strnlen(lpszText, static_cast<size_t>(nSize)) >= static_cast<size_t>(nSize)) lpszText[0] = '\0';
}

bool IXTraceFailure(LPCSTR lpszFormat, ...) {
  if (!IXIsTraceEnabled()) return false;
  char text[4096] = {0};
  va_list args;
  va_start(args, lpszFormat);
  // Text beyond 4095 bytes is cut off, and the NUL still fits.
  std::vsnprintf(text, sizeof(text), lpszFormat, args);
  va_end(args);
  // The finished text goes in as an argument, so a percent sign in it is not read as a format
  // again.
  IXTrace("%s\n", text);
  return false;
}

std::string IXVersionLine(DWORD dwPkgOpt, LPCSTR lpszStructName, LPCSTR lpszLineEnd) {
  // The options are printed as a signed number, so a value with its top bit set comes out
  // negative. A null name or line end counts as empty.
  return std::string("IX,") + kIXOptionsKey + "=" + std::to_string(static_cast<int>(dwPkgOpt)) +
      ",STRUCT=" + (lpszStructName ? lpszStructName : "") + (lpszLineEnd ? lpszLineEnd : "");
}

INT64 IXParseDecimal(LPCSTR lpszText) {
  if (!lpszText) return 0;
  while (*lpszText == ' ' || *lpszText == '\t' || *lpszText == '\r' || *lpszText == '\n') ++lpszText;
  bool negative = false;
  if (*lpszText == '-' || *lpszText == '+') negative = *lpszText++ == '-';
  INT64 value = 0;
  for (; *lpszText >= '0' && *lpszText <= '9'; ++lpszText) {
    // Digits are skipped once the value reaches 2^40, so it stays below 11 x 2^40 and cannot
    // overflow an INT64.
    if (value < (INT64{1} << 40)) value = value * 10 + (*lpszText - '0');
  }
  return negative ? -value : value;
}
