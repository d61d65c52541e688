#pragma once
// Where and why the last parse of a document failed.

#include <cstddef>

struct XmlParseError {
  bool bFailed = false;
  size_t nOffset = 0;  // bytes from the start of the text the parser read (after conversion)
  int nLine = 0;  // from 1
  int nColumn = 0;  // from 1, in bytes
  const char* lpszReason = "";
};
