#pragma once
// Renders a JSON node as text: pretty (CR LF after every opening bracket and member, two
// spaces per level) or compact (no breaks, one space after every ':'). Strings are escaped
// so that the text is valid JSON whatever bytes they hold: the quote, '\', '/', and every
// control byte. Bytes from 0x80 up are copied as they are (the document's code page).
//
// Without a buffer the writer only counts, giving a size that is always enough; with one,
// the first piece that does not fit fails the whole write.

#include "docs/CJsonVariant.h"

#include <cstddef>
#include <string>

class JsonTextWriter {
 public:
  // A null buffer counts instead of writing.
  JsonTextWriter(LPSTR lpBuffer, size_t nSize, size_t nPosition);

  bool Write(CJsonVariant* h, int nDepth, bool bCompact);
  size_t Position() const { return m_nPos; }

  // The escaped form of n bytes appended to out: what strings and keys are written as.
  static void AppendEscaped(std::string& out, LPCSTR lpText, size_t nLength);

 private:
  bool WriteContainer(CJsonVariant* h, int nDepth, bool bCompact);
  bool Put(LPCSTR lpText, size_t nLength);
  bool PutChar(char c);
  bool PutSpaces(size_t n);
  bool PutQuoted(const TClibStr& strText);

  LPSTR m_lpBuffer;
  size_t m_nSize;
  size_t m_nPos;
};
