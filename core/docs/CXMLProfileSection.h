#pragma once
// One element of a profile's document, through which an object exchanges its settings.
// Every typed value is an attribute of the element (or of a child element): read back by
// its kind's rule (XmlProfileKinds.h), falling back to the matching element of the
// profile's defaults document and then to the caller's default; written as the kind's
// text. A section owns nothing: it is a small value that lives on the caller's stack and
// stays usable while its profile, documents and element live. A section without an element
// reads only defaults and writes nothing.
//
// This is the section type the runtime library's containers save to and load from: its
// Exchange members for the container element kinds are the runtime library's own.
//
// Kinds whose storage type is a plain integer of another kind carry a suffix: Bool (BOOL,
// "YES"/"NO"), Time (time_t) and Color (COLORREF).

#include "clib/IProfileSection.h"
#include "docs/CXMLProfile.h"
#include "docs/XmlProfileKinds.h"

#include <type_traits>

class CXMLProfileEnumerator;

// An element kind named by its storage type (every kind but the tagged ones).
template <class T>
concept XmlPlainKind = XmlProfileKind<T> && !std::same_as<T, XmlKindBool> && !std::same_as<T, XmlKindTime> &&
    !std::same_as<T, XmlKindColor>;

class CXMLProfileSection : public IProfileSection {
 public:
  // Flags of the constructors that open an element by name: bit 0 creates it also when
  // loading; the whole value goes to CXMLCore::InsertChildNode (XMLINSERT_*). Callers pass
  // 2 (find when loading, find or append when storing) or 0x13 (create either way, emptied
  // first, so that writing the section replaces what it held).
  static constexpr DWORD kCreateAlways = 0x01;

  // The root element.
  explicit CXMLProfileSection(CXMLProfile* pPX);
  CXMLProfileSection(CXMLProfile* pPX, XMLNODE* hNode, XMLNODE* hDefaultsNode);
  // A child of the root element by name; a text holding '/' is a path of names instead
  // ("//DUZodava" names the child DUZodava of the root), created step by step.
  CXMLProfileSection(CXMLProfile* pPX, LPCSTR lpszNameOrPath, DWORD dwFlags);
  // A child of another section's element; no element when that section has none.
  CXMLProfileSection(const CXMLProfileSection& parent, LPCSTR lpszName, DWORD dwFlags);
  // The element at the enumerator's position; the position moves to the next match.
  CXMLProfileSection(const CXMLProfileEnumerator& enumerator, XMLNODE*& hPosition);
  CXMLProfileSection(const CXMLProfileSection&) = default;
  CXMLProfileSection& operator=(const CXMLProfileSection&) = default;
  ~CXMLProfileSection() override = default;

  // ---- The profile ---------------------------------------------------------------------
  BOOL IsLoading() const;
  BOOL IsStoring() const override;
  DWORD GetOptions() const override;
  DWORD SetOptions(DWORD dwOptions);
  DWORD ModifyOptions(DWORD dwRemove, DWORD dwAdd);
  BOOL HandlesDefaults() const;
  CXML* GetXML() const;
  CXML* GetDefaultsXML() const;
  CXMLProfile* GetProfile() const { return m_pPX; }

  // ---- The element ---------------------------------------------------------------------
  BOOL IsValid() const { return m_hNode != nullptr; }
  XMLNODE* GetNode() const { return m_hNode; }
  XMLNODE* GetDefaultsNode() const { return m_hDefaultsNode; }
  LPCSTR GetName() const;
  // Removes the element's children and attributes.
  BOOL Clear();
  BOOL RemoveChildren();

  // ---- Imports into the element --------------------------------------------------------
  BOOL MergeFile(LPCSTR lpszPath, LPCSTR lpszKey, int nTargetCodePage, LPCSTR lpszSourcePath, BOOL bAsChild);
  BOOL MergeText(LPCSTR lpText, int nLength, int nTargetCodePage, LPCSTR lpszSourcePath, BOOL bAsChild);
  BOOL MergeNode(CXML* pSource, LPCSTR lpszSourcePath, BOOL bAsChild);
  BOOL ImportIniFile(LPCSTR lpszPath, int nCodePage);
  BOOL ImportIniText(LPCSTR lpText, int nLength, int nCodePage);

  // ---- What the containers use ---------------------------------------------------------
  BOOL GetAttribute(LPCSTR lpszName, TClibStr& strText) const override;
  // Under an option bit, a defaults attribute reading "[default]" counts as absent too.
  BOOL GetDefaultAttribute(LPCSTR lpszName, TClibStr& strText) const override;
  void SetAttribute(LPCSTR lpszName, LPCSTR lpszText) override;
  void RemoveAttribute(LPCSTR lpszName) override;
  void EnumChildren(LPCSTR lpszName, int nCount, const std::function<BOOL(IProfileSection&)>& visit) override;

  // ---- Typed values in attributes ------------------------------------------------------
  // The defaults document's attribute by the kind's rule ("[default]" not special), else
  // the default.
  template <XmlPlainKind T>
  T GetDefault(LPCSTR lpszName, T def) {
    return GetDefaultKind<T>(lpszName, def);
  }
  LPCSTR GetDefault(LPCSTR lpszName, LPCSTR lpszDefault);
  // The same, copied into a buffer (at most nSize - 1 bytes); returns the buffer.
  LPCSTR GetDefault(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault);

  // TRUE when found (own attribute, else the defaults document's); the default otherwise.
  template <XmlPlainKind T>
  BOOL Read(LPCSTR lpszName, T& value, std::type_identity_t<T> def) {
    return ReadKind<T>(lpszName, value, def);
  }
  template <XmlPlainKind T>
  T Get(LPCSTR lpszName, T def) {
    T value;
    ReadKind<T>(lpszName, value, def);
    return value;
  }
  // The buffer when found, else the default text (the buffer then holds a copy of it).
  LPCSTR GetString(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault);

  // "[default]" under option bit 0, removal under bit 1, else nothing.
  BOOL WriteDefault(LPCSTR lpszName);
  template <XmlPlainKind T>
  BOOL Write(LPCSTR lpszName, const T& value) {
    return WriteKind<T>(lpszName, value);
  }
  BOOL Write(LPCSTR lpszName, LPCSTR lpszText);
  BOOL Write(LPCSTR lpszName, const TClibStr& strText) { return Write(lpszName, strText.GetString()); }

  // Loading reads; storing writes the value, or applies the option bits when it equals
  // the default (the defaults document's value when it has one).
  using IProfileSection::Exchange;
  template <XmlExtraKind T>
  BOOL Exchange(LPCSTR lpszName, T& value, std::type_identity_t<T> def) {
    return ExchangeKind<T>(lpszName, value, def);
  }

  BOOL GetDefaultBool(LPCSTR lpszName, BOOL def) { return GetDefaultKind<XmlKindBool>(lpszName, def); }
  BOOL ReadBool(LPCSTR lpszName, BOOL& value, BOOL def) { return ReadKind<XmlKindBool>(lpszName, value, def); }
  BOOL GetBool(LPCSTR lpszName, BOOL def);
  BOOL WriteBool(LPCSTR lpszName, BOOL value) { return WriteKind<XmlKindBool>(lpszName, value); }
  BOOL ExchangeBool(LPCSTR lpszName, BOOL& value, BOOL def) { return ExchangeKind<XmlKindBool>(lpszName, value, def); }
  time_t GetDefaultTime(LPCSTR lpszName, time_t def) { return GetDefaultKind<XmlKindTime>(lpszName, def); }
  BOOL ReadTime(LPCSTR lpszName, time_t& value, time_t def) { return ReadKind<XmlKindTime>(lpszName, value, def); }
  time_t GetTime(LPCSTR lpszName, time_t def);
  BOOL WriteTime(LPCSTR lpszName, time_t value) { return WriteKind<XmlKindTime>(lpszName, value); }
  BOOL ExchangeTime(LPCSTR lpszName, time_t& value, time_t def) {
    return ExchangeKind<XmlKindTime>(lpszName, value, def);
  }
  COLORREF GetDefaultColor(LPCSTR lpszName, COLORREF def) { return GetDefaultKind<XmlKindColor>(lpszName, def); }
  BOOL ReadColor(LPCSTR lpszName, COLORREF& value, COLORREF def) {
    return ReadKind<XmlKindColor>(lpszName, value, def);
  }
  COLORREF GetColor(LPCSTR lpszName, COLORREF def);
  BOOL WriteColor(LPCSTR lpszName, COLORREF value) { return WriteKind<XmlKindColor>(lpszName, value); }
  BOOL ExchangeColor(LPCSTR lpszName, COLORREF& value, COLORREF def) {
    return ExchangeKind<XmlKindColor>(lpszName, value, def);
  }

  // ---- Indexed attributes "F0", "F1", ... ----------------------------------------------
  BOOL ReadIndexed(int nIndex, BYTE& value, BYTE def);
  BOOL ReadIndexed(int nIndex, int& value, int def);
  BOOL ReadIndexed(int nIndex, DWORD& value, DWORD def);
  BOOL ReadIndexed(int nIndex, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault);
  BOOL WriteIndexed(int nIndex, int value);
  BOOL WriteIndexed(int nIndex, DWORD value);
  BOOL WriteIndexed(int nIndex, LPCSTR lpszText);

  // ---- Values in child elements --------------------------------------------------------
  // Child values: attribute lpszAttrib ("Val" when null) of the child element lpszName.
  // Sub-values: attribute "Val" of element lpszKey inside child element lpszName. While
  // storing, readers and writers create the elements they need; while loading, a missing
  // element reads as the default and is not written.
  template <XmlChildValueKind T>
  BOOL ReadVal(LPCSTR lpszName, LPCSTR lpszAttrib, T& value, std::type_identity_t<T> def) {
    return ValueSection(lpszName).template ReadKind<T>(AttribOrVal(lpszAttrib), value, def);
  }
  BOOL ReadVal(LPCSTR lpszName, LPCSTR lpszAttrib, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault);
  BOOL ReadValBool(LPCSTR lpszName, LPCSTR lpszAttrib, BOOL& value, BOOL def);
  template <XmlChildValueKind T>
  BOOL ReadSubVal(LPCSTR lpszName, LPCSTR lpszKey, T& value, std::type_identity_t<T> def) {
    return SubValueSection(lpszName, lpszKey).template ReadKind<T>(kValAttrib, value, def);
  }
  BOOL ReadSubVal(LPCSTR lpszName, LPCSTR lpszKey, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault);
  BOOL ReadSubValBool(LPCSTR lpszName, LPCSTR lpszKey, BOOL& value, BOOL def);
  template <XmlChildValueKind T>
  BOOL WriteVal(LPCSTR lpszName, LPCSTR lpszAttrib, T value) {
    return ValueSection(lpszName).template WriteKind<T>(AttribOrVal(lpszAttrib), value);
  }
  BOOL WriteVal(LPCSTR lpszName, LPCSTR lpszAttrib, LPCSTR lpszText);
  BOOL WriteValBool(LPCSTR lpszName, LPCSTR lpszAttrib, BOOL value);
  template <XmlChildValueKind T>
  BOOL WriteSubVal(LPCSTR lpszName, LPCSTR lpszKey, T value) {
    return SubValueSection(lpszName, lpszKey).template WriteKind<T>(kValAttrib, value);
  }
  BOOL WriteSubVal(LPCSTR lpszName, LPCSTR lpszKey, LPCSTR lpszText);
  BOOL WriteSubValBool(LPCSTR lpszName, LPCSTR lpszKey, BOOL value);

 private:
  template <class K>
  using KindValue = typename xmlprofile::Kind<K>::Value;
  static constexpr LPCSTR kValAttrib = "Val";
  static LPCSTR AttribOrVal(LPCSTR lpszAttrib) { return lpszAttrib ? lpszAttrib : kValAttrib; }

  // The profile, reported when missing.
  CXMLProfile* Profile() const;
  // The child section of a child value, and the key section inside it of a sub-value.
  CXMLProfileSection ValueSection(LPCSTR lpszName) const;
  CXMLProfileSection SubValueSection(LPCSTR lpszName, LPCSTR lpszKey) const;
  XMLNODE* OpenChild(XMLNODE* hParent, LPCSTR lpszNameOrPath, bool bPath, DWORD dwFlags) const;
  XMLNODE* FindDefaultsChild(XMLNODE* hDefaultsParent, LPCSTR lpszNameOrPath, bool bPath) const;

  // The text a typed reader parses: own attribute, else the defaults document's.
  bool LookupText(LPCSTR lpszName, xmlprofile::Text& text);
  // The defaults document's attribute as it is.
  bool DefaultsText(LPCSTR lpszName, xmlprofile::Text& text) const;
  BOOL SetText(LPCSTR lpszName, LPCSTR lpszText);

  template <class K>
  BOOL ReadKind(LPCSTR lpszName, KindValue<K>& value, KindValue<K> def) {
    xmlprofile::Text text = {};
    if (!LookupText(lpszName, text)) {
      value = def;
      return FALSE;
    }
    value = xmlprofile::Kind<K>::Read(text);
    return TRUE;
  }
  template <class K>
  KindValue<K> GetDefaultKind(LPCSTR lpszName, KindValue<K> def) const {
    xmlprofile::Text text = {};
    return DefaultsText(lpszName, text) ? xmlprofile::Kind<K>::Read(text) : def;
  }
  template <class K>
  BOOL WriteKind(LPCSTR lpszName, const KindValue<K>& value) {
    xmlprofile::Text text = {};
    xmlprofile::Kind<K>::Write(text, value);
    return SetText(lpszName, text);
  }
  template <class K>
  BOOL ExchangeKind(LPCSTR lpszName, KindValue<K>& value, KindValue<K> def) {
    if (!IsStoring()) return ReadKind<K>(lpszName, value, def);
    TClibStr strDefault;
    if (GetDefaultAttribute(lpszName, strDefault)) def = xmlprofile::Kind<K>::Read(strDefault);
    if (HandlesDefaults() && xmlprofile::Kind<K>::Equal(value, def)) return WriteDefault(lpszName);
    return WriteKind<K>(lpszName, value);
  }

  CXMLProfile* m_pPX;
  XMLNODE* m_hNode;
  XMLNODE* m_hDefaultsNode;
};
