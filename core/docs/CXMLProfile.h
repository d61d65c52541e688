#pragma once
// A read-or-write view of an XML document through which objects save and load their
// settings with one code path: the same exchange code runs once while loading and once
// while storing, and every section operation reads or writes according to that direction.
//
// The profile either borrows the caller's document (never freeing it) or owns one it made.
// An optional second document supplies default values; it is only read and never owned.
// Option bits: PROFILE_OPT_WRITE_DEFAULT writes a value equal to its default as "[default]",
// PROFILE_OPT_OMIT_DEFAULT (without the first bit) removes its attribute instead; either
// bit makes readers treat the text "[default]" as absent. One thread at a time uses it.

#include "clib/IProfileSection.h"
#include "docs/CXML.h"

class CXMLProfile {
 public:
  // Over the caller's document, which must outlive the profile.
  CXMLProfile(CXML* pXML, BOOL bLoading, DWORD dwOptions);
  // Over a new document of its own with that root name and document code page.
  CXMLProfile(LPCSTR lpszRootName, int nDocCodePage, BOOL bLoading, DWORD dwOptions);
  virtual ~CXMLProfile();
  CXMLProfile(const CXMLProfile&) = delete;
  CXMLProfile& operator=(const CXMLProfile&) = delete;

  // Defaults come from the first child named lpszName of the defaults document's root.
  BOOL SetDefaults(CXML* pDefaults, LPCSTR lpszName);
  // A failed load leaves the document cleared (one empty root element) and returns FALSE.
  BOOL LoadBuffer(LPCSTR lpText, int nLength, int nTargetCodePage);
  BOOL LoadFile(LPCSTR lpszPath, int nTargetCodePage);
  BOOL SaveFile(LPCSTR lpszPath, int nTextCodePage, int nOutCodePage);

  BOOL IsLoading() const { return m_bLoading; }
  BOOL IsStoring() const { return !m_bLoading; }
  void SetLoading(BOOL bLoading) { m_bLoading = bLoading ? TRUE : FALSE; }
  // These return the options as they were before the call.
  DWORD GetOptions() const { return m_dwOptions; }
  DWORD SetOptions(DWORD dwOptions);
  DWORD ModifyOptions(DWORD dwRemove, DWORD dwAdd);
  BOOL HandlesDefaults() const { return (m_dwOptions & (PROFILE_OPT_WRITE_DEFAULT | PROFILE_OPT_OMIT_DEFAULT)) != 0; }

  CXML* GetXML() const { return m_pXML; }
  CXML* GetDefaultsXML() const { return m_pDefaultsXML; }
  XMLNODE* GetDefaultsNode() const { return m_hDefaultsNode; }

  // The document's root element, refreshed by construction and by every load.
  XMLNODE* m_hRoot = nullptr;

 private:
  void TakeRoot();

  BOOL m_bLoading;
  DWORD m_dwOptions;
  CXML* m_pXML;
  BOOL m_bBorrowed;
  CXML* m_pDefaultsXML = nullptr;
  XMLNODE* m_hDefaultsNode = nullptr;
};
