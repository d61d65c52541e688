#pragma once
// The head of an HTTP answer to a range request, as the downloader reads it: where the head
// ends, the status, the announced body length, the validator (ETag, else Last-Modified), the
// total size from Content-Range and whether the server closes the connection. Header names
// match whole names at the start of a line, without regard to case. Bounded and stateless.

#include "clib/ClibTypes.h"

#include <string>
#include <string_view>

struct HttpRangeHead {
  int nHeadSize = 0;  // up to and including the blank line
  int nStatus = 0;
  bool bHasLength = false;
  INT64 nContentLength = 0;
  std::string etag;
  UINT nTotalSize = 0;
  bool bClose = false;
};

// The trimmed value of the first header line with that name (at most 511 characters); ""
// when there is none. The status line is not a header.
std::string GetHttpHeaderValue(std::string_view head, std::string_view name);

// False when the bytes hold no complete head ("\r\n\r\n").
bool ParseHttpRangeHead(std::string_view received, HttpRangeHead& head);
