#pragma once
// What the containers need of one section of an XML profile: whether the profile is being
// written or read, the section's attributes, its option bits and its child elements. The
// documents library's CXMLProfileSection derives from this, so containers save to and load
// from real profiles without this library depending on that one; the tests here use an
// in-memory section.
//
// The typed Exchange members are shared by every implementation, so the texts written and
// the reading rules of each value type live in one place.

#include "clib/TClibStr.h"

#include <functional>

// Option bits of a profile.
enum : DWORD {
  PROFILE_OPT_WRITE_DEFAULT = 0x1,  // a value equal to its default is written as "[default]"
  PROFILE_OPT_OMIT_DEFAULT = 0x2,  // (without bit 0) a value equal to its default is omitted
};

class IProfileSection {
 public:
  virtual ~IProfileSection() = default;

  // TRUE while the profile is written, FALSE while it is loaded.
  virtual BOOL IsStoring() const = 0;
  virtual DWORD GetOptions() const = 0;
  // FALSE when the section has no such attribute (or no element at all).
  virtual BOOL GetAttribute(LPCSTR lpszName, TClibStr& strText) const = 0;
  // The attribute of the section's counterpart in the profile's defaults document.
  virtual BOOL GetDefaultAttribute(LPCSTR lpszName, TClibStr& strText) const;
  // Replaces an earlier value or appends the attribute.
  virtual void SetAttribute(LPCSTR lpszName, LPCSTR lpszText) = 0;
  virtual void RemoveAttribute(LPCSTR lpszName) = 0;
  // Visits the child elements named lpszName (without regard to case; comments and CDATA
  // skipped) in document order, each as a section of the same profile without a defaults
  // counterpart, until the visitor returns FALSE. While storing with nCount >= 0 the
  // children of that name are first removed and nCount new empty ones appended at the end.
  virtual void EnumChildren(LPCSTR lpszName, int nCount, const std::function<BOOL(IProfileSection&)>& visit) = 0;

  // Typed exchange of one attribute. Loading: the attribute's value (or its defaults-document
  // counterpart's), TRUE; lpDefault and FALSE when neither exists. Storing: writes the value,
  // or applies the option bits when it equals the default.
  BOOL Exchange(LPCSTR lpszName, BYTE& value, BYTE nDefault);
  BOOL Exchange(LPCSTR lpszName, WORD& value, WORD nDefault);
  BOOL Exchange(LPCSTR lpszName, UINT& value, UINT nDefault);
  BOOL Exchange(LPCSTR lpszName, char& value, char nDefault);
  BOOL Exchange(LPCSTR lpszName, short& value, short nDefault);
  BOOL Exchange(LPCSTR lpszName, int& value, int nDefault);
  BOOL Exchange(LPCSTR lpszName, long& value, long nDefault);
  BOOL Exchange(LPCSTR lpszName, long long& value, long long nDefault);
  BOOL Exchange(LPCSTR lpszName, unsigned long& value, unsigned long nDefault);
  BOOL Exchange(LPCSTR lpszName, unsigned long long& value, unsigned long long nDefault);
  BOOL Exchange(LPCSTR lpszName, LPVOID& value, LPVOID pDefault);
  // Text of at most nSize - 1 bytes; a null default means "".
  BOOL Exchange(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault);
  // The loading half of the text exchange, whatever the profile is doing.
  BOOL ReadString(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault);

 private:
  template <typename T, typename Codec>
  BOOL ExchangeValue(LPCSTR lpszName, T& value, T def);
  // The attribute text to read: the own attribute unless it is absent or (with an option
  // bit) "[default]", then the defaults counterpart. FALSE when there is none.
  BOOL FindLoadText(LPCSTR lpszName, TClibStr& strText) const;
};

// The reading rules of the exchange texts, also used where texts are read outside a profile.
namespace clib::profile {
// Blanks dropped, "0X" hexadecimal, else a decimal number with optional sign; 64 bits.
INT64 ReadHexOrSigned(LPCSTR lpsz);
// Leading white space, optional sign, decimal digits.
INT64 ReadSigned(LPCSTR lpsz);
// Blanks dropped, "0X" hexadecimal, else digits; '+' ignored and each '-' negating when
// bSigned, every character a digit otherwise.
UINT64 ReadWide(LPCSTR lpsz, bool bSigned);
// The hexadecimal number after "0x" (either case).
UINT64 ReadPointer(LPCSTR lpsz);
}  // namespace clib::profile
