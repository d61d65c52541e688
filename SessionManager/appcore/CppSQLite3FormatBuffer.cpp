/*
 * Holds one text allocated by SQLite and releases it with sqlite3_free on replacement or
 * destruction.
 */
#include "appcore/CppSQLite3FormatBuffer.h"

#include <sqlite3.h>

CppSQLite3FormatBuffer::~CppSQLite3FormatBuffer() { Clear(); }

void CppSQLite3FormatBuffer::Clear() {
  sqlite3_free(m_pBuf);
  m_pBuf = nullptr;
}

const char* CppSQLite3FormatBuffer::format(const char* lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  const char* lpszText = vformat(lpszFormat, args);
  va_end(args);
  return lpszText;
}

const char* CppSQLite3FormatBuffer::vformat(const char* lpszFormat, va_list args) {
  // This frees the previous text before formatting, so that text must not be among the arguments.
  Clear();
  m_pBuf = sqlite3_vmprintf(lpszFormat, args);
  return m_pBuf;
}
