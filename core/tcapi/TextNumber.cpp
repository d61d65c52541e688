#include "tcapi/TextNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace tcapi {

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

double textToDouble(const char* lpszText) {
  if (!lpszText) return 0;
  const char* p = lpszText;
  while (IsBlank(*p)) ++p;
  bool bNegative = false;
  if (*p == '+' || *p == '-') {
    bNegative = *p == '-';
    ++p;
  }
  // from_chars takes no sign of its own apart from '-', so the sign is applied here.
  if (*p == '-' || *p == '+') return 0;
  const char* pEnd = p + std::strlen(p);
  double value = 0;
  const std::from_chars_result result = std::from_chars(p, pEnd, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone then; strtod answers huge or tiny by the exponent.
    const char* e = std::strpbrk(p, "eE");
    const bool bTiny = e && e < result.ptr && e[1] == '-';
    value = bTiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return 0;
  }
  return bNegative ? -value : value;
}

}  // namespace tcapi
