/*
 * Supplies the comparison, number and escaping rules that the reader and the writer share, so that
 * an escaped name or value decodes to the same bytes. The number functions hold a C locale scope
 * while they call the C library.
 */
#include "docs/XmlText.h"

#include "clib/CXMLCodeTable.h"
#include "clib/ClibCLocale.h"
#include "clib/ClibTextCodec.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace xmltext {

bool NameEqual(LPCSTR a, LPCSTR b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    // Reached only when both bytes are equal, so a NUL here means that both names end together.
    if (*a == '\0') return true;
  }
}

bool NameEqualN(LPCSTR a, LPCSTR b, size_t nB) {
  if (!a) a = "";
  for (size_t i = 0; i < nB; ++i, ++a) {
    if (*a == '\0' || FoldAscii(*a) != FoldAscii(b[i])) return false;
  }
  // The first name must end where the counted bytes do: "items" does not match the four bytes
  // "item".
  return *a == '\0';
}

long ParseLong(LPCSTR lpszText) {
  if (!lpszText) return 0;
  clib::detail::CCLocaleScope c;
  return std::strtol(lpszText, nullptr, 10);
}

double ParseDouble(LPCSTR lpszText) {
  if (!lpszText) return 0.0;
  clib::detail::CCLocaleScope c;
  return std::strtod(lpszText, nullptr);
}

std::string Format(LPCSTR lpszFormat, ...) {
  clib::detail::CCLocaleScope c;
  char small[128];
  va_list args;
  va_start(args, lpszFormat);
  int n = std::vsnprintf(small, sizeof(small), lpszFormat, args);
  va_end(args);
  if (n < 0) return std::string();
  // The return value is the full length even when the buffer was too small. 127 characters still
  // fit beside the NUL; from 128 on the text is formatted again at its exact size, with the
  // argument list restarted because the first pass used it up.
  if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_start(args, lpszFormat);
  std::vsnprintf(out.data(), out.size(), lpszFormat, args);
  va_end(args);
  out.resize(static_cast<size_t>(n));
  return out;
}

void AppendEscaped(std::string& out, LPCSTR lpszText) {
  if (!lpszText) return;
  const CXMLCodeTable& table = CXMLCodeTable::Instance();
  // Bytes are read as unsigned so that values from 0x80 up do not become negative in the table
  // lookups.
  const auto* p = reinterpret_cast<const BYTE*>(lpszText);
  while (*p) {
    const BYTE* run = p;
    while (*p && !table.NeedsReference(*p)) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (!*p) break;
    out.append(table.Reference(*p), static_cast<size_t>(table.ReferenceLength(*p)));
    ++p;
  }
}

void AppendEscapedName(std::string& out, LPCSTR lpszName) {
  if (!lpszName) return;
  for (LPCSTR p = lpszName; *p;) {
    LPCSTR run = p;
    while (*p && *p != ' ' && *p != '/' && *p != '?' && *p != '=' && *p != '!') ++p;
    if (p > run) AppendEscaped(out, std::string(run, static_cast<size_t>(p - run)).c_str());
    if (!*p) break;
    // Appended directly, since a pass through AppendEscaped would escape the '&' again. The name
    // "a b" becomes "a&#32;b".
    out += Format("&#%d;", *p);
    ++p;
  }
}

void Unescape(std::string& out, LPCSTR lpText, size_t n) {
  // A reference never decodes longer than itself, so the text's own length is room
  // enough; nothing is cut.
  out.resize(n + 1);
  clibXmlUnescape(out.data(), static_cast<int>(n + 1), lpText, static_cast<int>(n));
  out.resize(std::strlen(out.c_str()));
}

}  // namespace xmltext
