#pragma once
// One SQL text formatted by SQLite's own printf. Values that reach SQL text must go through
// its quoting conversions: %q doubles every apostrophe of a text for use inside '...', %Q does
// the same and adds the apostrophes itself (NULL for a null pointer), %w doubles quotes for an
// identifier inside "...". Plain %s pastes the text as it is and is only for texts the program
// wrote itself. Where a statement can bind its values (CppSQLite3Statement), bind them instead.

#include <cstdarg>

class CppSQLite3FormatBuffer {
 public:
  CppSQLite3FormatBuffer() = default;
  ~CppSQLite3FormatBuffer();
  CppSQLite3FormatBuffer(const CppSQLite3FormatBuffer&) = delete;
  CppSQLite3FormatBuffer& operator=(const CppSQLite3FormatBuffer&) = delete;

  // Replaces the text; null when the library could not allocate it. The compiler cannot check
  // the arguments (it knows no %q), so each must match its conversion.
  const char* format(const char* lpszFormat, ...);
  const char* vformat(const char* lpszFormat, va_list args);
  operator const char*() const { return m_pBuf; }

 private:
  void Clear();

  char* m_pBuf = nullptr;
};
