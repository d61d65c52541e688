/*
 * Cuts the first line of a head at its first two spaces and fills either the request fields or the
 * answer fields, leaving the other pair untouched.
 */
#include "net/CHTTPHeaders.h"

#include <cstdlib>

BOOL CHTTPHeaders::Parse(const std::string& strText, BOOL bRequest) {
  const std::string line = strText.substr(0, strText.find("\r\n"));
  const auto nFirst = line.find(' ');
  const std::string first = line.substr(0, nFirst);
  // Without the npos check, nFirst + 1 would wrap to 0 and repeat the whole line here.
  std::string rest = nFirst == std::string::npos ? "" : line.substr(nFirst + 1);
  const auto nSecond = rest.find(' ');
  const std::string second = rest.substr(0, nSecond);
  if (bRequest) {
    m_strMethod = first;
    m_strPath = second;
  } else {
    m_nStatus = std::atoi(second.c_str());
    // Only two spaces split, so "HTTP/1.1 404 Not Found" gives 404 and "Not Found".
    m_strReason = nSecond == std::string::npos ? "" : rest.substr(nSecond + 1);
  }
  return TRUE;
}
