// Typed values of a profile section: where each lives, the text lookup with its fall-back
// to the defaults document, and the read rules shared by the kinds.
#include "docs/CXMLProfileSection.h"

#include "clib/ClibCLocale.h"
#include "clib/ClibCopyCut.h"
#include "clib/ClibDateTime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using clib::detail::CopyCut;

namespace xmlprofile {

INT64 ReadDecimal(LPCSTR lpsz) { return clib::profile::ReadSigned(lpsz); }

// Null reads as 0. strtod takes its decimal point from the current locale, so the scope must be
// held until the call has returned.
double ReadDouble(LPCSTR lpsz) {
  if (!lpsz) return 0;
  clib::detail::CCLocaleScope cLocale;
  return std::strtod(lpsz, nullptr);
}

// Accepts two spellings. After leading spaces and tabs, a text such as "0x1F" or "0X1F" goes to
// the pointer reader with its prefix; any other text is read as a signed decimal and cast, so a
// value of -1 becomes 2^64 - 1. Null gives 0.
UINT64 ReadPointerText(LPCSTR lpsz) {
  if (!lpsz) return 0;
  LPCSTR p = lpsz;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return clib::profile::ReadPointer(p);
  return static_cast<UINT64>(ReadDecimal(p));
}

// out is a reference to an array, so sizeof(out) is its full room and a longer result is cut
// there, still terminated. The locale scope keeps the decimal point of a formatted double in line
// with what ReadDouble expects.
void Render(Text& out, LPCSTR lpszFormat, ...) {
  clib::detail::CCLocaleScope cLocale;
  va_list args;
  va_start(args, lpszFormat);
  std::vsnprintf(out, sizeof(out), lpszFormat, args);
  va_end(args);
}

// "%f" keeps six digits after the point: 0.1234567 is stored as 0.123457.
void RenderDouble(Text& out, double value) { Render(out, "%f", value); }

time_t Kind<XmlKindTime>::Read(LPCSTR s) { return clibTextToTime(s); }

void Kind<XmlKindTime>::Write(Text& t, time_t v) { clibTimeToText(v, t, kTextSize); }

}  // namespace xmlprofile

namespace {

// Stored by WriteDefault in place of a value when PROFILE_OPT_WRITE_DEFAULT is set.
constexpr char kDefaultMarker[] = "[default]";

// The attribute name of an indexed value.
struct IndexedName {
  // Index 7 gives "F7". The longest int, -2147483648, needs 13 bytes with the letter and the
  // terminator, so 16 are enough.
  explicit IndexedName(int nIndex) { std::snprintf(sz, sizeof(sz), "F%d", nIndex); }
  char sz[16];
};

}  // namespace

// ---- Lookup and storage -------------------------------------------------------------------

bool CXMLProfileSection::LookupText(LPCSTR lpszName, xmlprofile::Text& text) {
  return ReadString(lpszName, text, sizeof(text), nullptr) != FALSE;
}

// Asks the defaults document only, never the section's own node. On false, text is left untouched.
bool CXMLProfileSection::DefaultsText(LPCSTR lpszName, xmlprofile::Text& text) const {
  CXML* pDefaults = GetDefaultsXML();
  LPCSTR lpszValue =
      pDefaults && m_hDefaultsNode ? pDefaults->GetAttribValueByName(m_hDefaultsNode, lpszName) : nullptr;
  if (!lpszValue) return false;
  CopyCut(lpszValue, text, sizeof(text));
  return true;
}

// Gives FALSE when the section has no document or no node. Write and the marker of WriteDefault
// both end here.
BOOL CXMLProfileSection::SetText(LPCSTR lpszName, LPCSTR lpszText) {
  CXML* pXML = GetXML();
  return pXML && m_hNode ? pXML->SetAttribValueByName(m_hNode, lpszName, lpszText) : FALSE;
}

// Handles a value that equals its default. PROFILE_OPT_WRITE_DEFAULT is tested first, so it wins
// when both options are set.
BOOL CXMLProfileSection::WriteDefault(LPCSTR lpszName) {
  DWORD dwOptions = GetOptions();
  if (dwOptions & PROFILE_OPT_WRITE_DEFAULT) return SetText(lpszName, kDefaultMarker);
  if (dwOptions & PROFILE_OPT_OMIT_DEFAULT) {
    CXML* pXML = GetXML();
    return pXML && m_hNode ? pXML->RemoveAttrib(m_hNode, lpszName) : FALSE;
  }
  // With neither option nothing is changed and TRUE is returned, so TRUE does not prove that a
  // text was stored.
  return TRUE;
}

// ---- Texts --------------------------------------------------------------------------------

LPCSTR CXMLProfileSection::GetDefault(LPCSTR lpszName, LPCSTR lpszDefault) {
  // Makes no copy: the caller gets either the pointer the defaults document handed out or its own
  // lpszDefault back.
  CXML* pDefaults = GetDefaultsXML();
  LPCSTR lpszValue =
      pDefaults && m_hDefaultsNode ? pDefaults->GetAttribValueByName(m_hDefaultsNode, lpszName) : nullptr;
  return lpszValue ? lpszValue : lpszDefault;
}

LPCSTR CXMLProfileSection::GetDefault(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault) {
  CopyCut(GetDefault(lpszName, lpszDefault), lpBuffer, nSize);
  return lpBuffer;
}

// On a miss the result is the caller's lpszDefault pointer, not lpBuffer, so use the returned
// pointer rather than the buffer.
LPCSTR CXMLProfileSection::GetString(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault) {
  return ReadString(lpszName, lpBuffer, nSize, lpszDefault) ? lpBuffer : lpszDefault;
}

// A null text is stored as an empty one, so the attribute is set and not left to how the document
// treats null.
BOOL CXMLProfileSection::Write(LPCSTR lpszName, LPCSTR lpszText) { return SetText(lpszName, lpszText ? lpszText : ""); }

BOOL CXMLProfileSection::GetBool(LPCSTR lpszName, BOOL def) {
  BOOL value;
  // The result of ReadBool is dropped here; a caller that must tell a missing value from one equal
  // to def has to call ReadBool itself. GetTime and GetColor work the same way.
  ReadBool(lpszName, value, def);
  return value;
}

time_t CXMLProfileSection::GetTime(LPCSTR lpszName, time_t def) {
  time_t value;
  ReadTime(lpszName, value, def);
  return value;
}

COLORREF CXMLProfileSection::GetColor(LPCSTR lpszName, COLORREF def) {
  COLORREF value;
  ReadColor(lpszName, value, def);
  return value;
}

// ---- Indexed attributes -------------------------------------------------------------------

BOOL CXMLProfileSection::ReadIndexed(int nIndex, BYTE& value, BYTE def) {
  // The temporary IndexedName lives until the end of the full expression, so sz stays valid while
  // ReadKind runs. The other indexed methods rely on this too.
  return ReadKind<BYTE>(IndexedName(nIndex).sz, value, def);
}
BOOL CXMLProfileSection::ReadIndexed(int nIndex, int& value, int def) {
  return ReadKind<int>(IndexedName(nIndex).sz, value, def);
}
BOOL CXMLProfileSection::ReadIndexed(int nIndex, DWORD& value, DWORD def) {
  return ReadKind<DWORD>(IndexedName(nIndex).sz, value, def);
}
BOOL CXMLProfileSection::ReadIndexed(int nIndex, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault) {
  return ReadString(IndexedName(nIndex).sz, lpBuffer, nSize, lpszDefault);
}
BOOL CXMLProfileSection::WriteIndexed(int nIndex, int value) { return WriteKind<int>(IndexedName(nIndex).sz, value); }
BOOL CXMLProfileSection::WriteIndexed(int nIndex, DWORD value) {
  return WriteKind<DWORD>(IndexedName(nIndex).sz, value);
}
// Goes through Write, so a null text is stored as an empty one here as well.
BOOL CXMLProfileSection::WriteIndexed(int nIndex, LPCSTR lpszText) { return Write(IndexedName(nIndex).sz, lpszText); }

// ---- Child values and sub-values ----------------------------------------------------------

CXMLProfileSection CXMLProfileSection::ValueSection(LPCSTR lpszName) const {
  // Reads and writes of child values both come through here, which makes them address the child in
  // the same way.
  return CXMLProfileSection(*this, lpszName, XMLINSERT_FIND);
}

CXMLProfileSection CXMLProfileSection::SubValueSection(LPCSTR lpszName, LPCSTR lpszKey) const {
  // Two levels down: the child lpszName first, then lpszKey inside it. The second level passes 0
  // where the first passes XMLINSERT_FIND, so the two constructions are not interchangeable.
  return CXMLProfileSection(ValueSection(lpszName), lpszKey, 0);
}

BOOL CXMLProfileSection::ReadVal(LPCSTR lpszName, LPCSTR lpszAttrib, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault) {
  // The section is a temporary that ends with this statement; the text survives because it is
  // copied into the caller's buffer.
  return ValueSection(lpszName).ReadString(AttribOrVal(lpszAttrib), lpBuffer, nSize, lpszDefault);
}
BOOL CXMLProfileSection::ReadValBool(LPCSTR lpszName, LPCSTR lpszAttrib, BOOL& value, BOOL def) {
  return ValueSection(lpszName).ReadBool(AttribOrVal(lpszAttrib), value, def);
}
BOOL CXMLProfileSection::ReadSubVal(LPCSTR lpszName, LPCSTR lpszKey, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault) {
  // Sub-values offer no choice of attribute: the four sub-value methods use kValAttrib, so what
  // one writes another can read.
  return SubValueSection(lpszName, lpszKey).ReadString(kValAttrib, lpBuffer, nSize, lpszDefault);
}
BOOL CXMLProfileSection::ReadSubValBool(LPCSTR lpszName, LPCSTR lpszKey, BOOL& value, BOOL def) {
  return SubValueSection(lpszName, lpszKey).ReadBool(kValAttrib, value, def);
}
BOOL CXMLProfileSection::WriteVal(LPCSTR lpszName, LPCSTR lpszAttrib, LPCSTR lpszText) {
  return ValueSection(lpszName).Write(AttribOrVal(lpszAttrib), lpszText);
}
BOOL CXMLProfileSection::WriteValBool(LPCSTR lpszName, LPCSTR lpszAttrib, BOOL value) {
  return ValueSection(lpszName).WriteBool(AttribOrVal(lpszAttrib), value);
}
BOOL CXMLProfileSection::WriteSubVal(LPCSTR lpszName, LPCSTR lpszKey, LPCSTR lpszText) {
  return SubValueSection(lpszName, lpszKey).Write(kValAttrib, lpszText);
}
BOOL CXMLProfileSection::WriteSubValBool(LPCSTR lpszName, LPCSTR lpszKey, BOOL value) {
  return SubValueSection(lpszName, lpszKey).WriteBool(kValAttrib, value);
}
