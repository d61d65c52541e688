/*
 * Finds the end of an HTTP answer's head and fills a record from its status line and a few
 * headers. The parser looks up each header by name through the lookup function, and numbers go
 * through one saturating digit reader, so odd input gives zeros or empty texts rather than
 * overflow.
 */
#include "appcore/HttpRangeHead.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kMaxValue = 511;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Leading decimal digits, saturating; 0 when there are none.
INT64 LeadingNumber(std::string_view text) {
  INT64 nValue = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at 2^40 after each digit keeps the next multiplication by ten far inside INT64,
    // however long the digit run is.
    nValue = std::min<INT64>(nValue * 10 + (c - '0'), INT64{1} << 40);
  }
  return nValue;
}

}  // namespace

std::string GetHttpHeaderValue(std::string_view head, std::string_view name) {
  size_t nLine = head.find("\r\n");  // the status line is skipped
  while (nLine != std::string_view::npos) {
    const size_t nStart = nLine + 2;
    const size_t nEnd = head.find("\r\n", nStart);
    const std::string_view line =
        head.substr(nStart, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - nStart);
    const size_t nColon = line.find(':');
    // Sizes are compared first, so "Content" does not match "Content-Length" and strncasecmp stays
    // inside both views, which need not be terminated.
    if (nColon != std::string_view::npos && Trim(line.substr(0, nColon)).size() == name.size() &&
        strncasecmp(Trim(line.substr(0, nColon)).data(), name.data(), name.size()) == 0)
      return std::string(Trim(line.substr(nColon + 1).substr(0, kMaxValue)));
    // After a last line without an end this is npos, which stops the loop.
    nLine = nEnd;
  }
  return std::string();
}

bool ParseHttpRangeHead(std::string_view received, HttpRangeHead& head) {
  const size_t nBlank = received.find("\r\n\r\n");
  // The upper bound keeps nBlank + 4 within int. On false the caller's record is left untouched.
  if (nBlank == std::string_view::npos || nBlank > 0x7FFFFFF0) return false;
  head = HttpRangeHead{};
  head.nHeadSize = static_cast<int>(nBlank + 4);
  const std::string_view text = received.substr(0, nBlank + 2);  // the last line keeps its end
  // The status is the second blank-separated field of the status line.
  const std::string_view status = text.substr(0, text.find("\r\n"));
  const size_t nSpace = status.find(' ');
  // For "HTTP/1.1 206 Partial Content" the blank is at 8, the seven characters taken are "206
  // Par", and reading stops at the next blank with 206.
  if (nSpace != std::string_view::npos) head.nStatus = static_cast<int>(LeadingNumber(status.substr(nSpace + 1, 7)));
  const std::string length = GetHttpHeaderValue(text, "Content-Length");
  // Only a pure digit text counts as a length; "-5" or "12a" leaves the flag false and the length
  // 0.
  head.bHasLength = !length.empty() && length.find_first_not_of("0123456789") == std::string::npos;
  if (head.bHasLength) head.nContentLength = LeadingNumber(length);
  head.etag = GetHttpHeaderValue(text, "ETag");
  if (head.etag.empty()) head.etag = GetHttpHeaderValue(text, "Last-Modified");
  const std::string range = GetHttpHeaderValue(text, "Content-Range");
  const size_t nSlash = range.find('/');
  if (nSlash != std::string::npos)
    head.nTotalSize =
        static_cast<UINT>(std::min<INT64>(LeadingNumber(std::string_view(range).substr(nSlash + 1, 31)), 0xFFFFFFFF));
  head.bClose = strcasecmp(GetHttpHeaderValue(text, "Connection").c_str(), "close") == 0;
  return true;
}
