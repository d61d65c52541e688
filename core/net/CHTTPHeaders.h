#pragma once
// The first line of an HTTP head: method and path of a request, or status and reason of an
// answer. The header lines after it are not kept.

#include "clib/ClibTypes.h"

#include <string>

class CHTTPHeaders {
 public:
  virtual ~CHTTPHeaders() = default;
  BOOL Parse(const std::string& strText, BOOL bRequest);

  std::string m_strMethod;
  std::string m_strPath;
  int m_nStatus = 0;
  std::string m_strReason;
};
