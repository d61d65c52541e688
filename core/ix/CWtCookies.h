#pragma once
// The cookie text a data set writes into its return line: "id=value" pairs joined by "&",
// in a fixed 2,048-byte text. A pair that does not fit is refused whole.

#include "clib/ClibTypes.h"

class CWtCookies {
 public:
  static constexpr DWORD kTextSize = 2048;

  CWtCookies() = default;
  virtual ~CWtCookies() = default;

  bool AddCookie(WORD wID, LPCSTR lpszValue);
  DWORD GetLength() const { return m_dwLength; }
  LPCSTR GetText() const { return m_szText; }

 private:
  char m_szText[kTextSize] = {};
  DWORD m_dwLength = 0;
};
