/*
 * Ties a document to a direction (loading or storing), option bits and an optional defaults
 * document. Each load clears the document, fills it and then takes the root again, so sections
 * must be opened after a load, not before it. Saving does not depend on the direction flag.
 */
#include "docs/CXMLProfile.h"

#include "clib/ClibVerify.h"

CXMLProfile::CXMLProfile(CXML* pXML, BOOL bLoading, DWORD dwOptions)
    : m_bLoading(bLoading ? TRUE : FALSE), m_dwOptions(dwOptions), m_pXML(pXML), m_bBorrowed(TRUE) {
  CLIBVERIFY(pXML != NULL);
  TakeRoot();
}

CXMLProfile::CXMLProfile(LPCSTR lpszRootName, int nDocCodePage, BOOL bLoading, DWORD dwOptions)
    : m_bLoading(bLoading ? TRUE : FALSE), m_dwOptions(dwOptions), m_pXML(new CXML(lpszRootName, nDocCodePage)),
      m_bBorrowed(FALSE) {
  TakeRoot();
}

CXMLProfile::~CXMLProfile() {
  // A borrowed document belongs to the caller and is left untouched; only the one made by the
  // second constructor is cleared and freed.
  if (m_bBorrowed) return;
  m_pXML->Clear();
  delete m_pXML;
}

// m_hRoot is a plain copy of the document's pointer, so it is taken again after each load, failed
// ones included, or it could name a node that was cleared away.
void CXMLProfile::TakeRoot() { m_hRoot = m_pXML ? m_pXML->GetRootNode() : nullptr; }

// The defaults node is looked up only here, so call this again after the defaults document is
// reloaded. The result is TRUE even if no such child exists; GetDefaultsNode is then null. A null
// document switches defaults off.
BOOL CXMLProfile::SetDefaults(CXML* pDefaults, LPCSTR lpszName) {
  m_pDefaultsXML = pDefaults;
  XMLNODE* hRoot = pDefaults ? pDefaults->GetRootNode() : nullptr;
  m_hDefaultsNode = hRoot ? pDefaults->FindChildNode(hRoot, lpszName) : nullptr;
  return TRUE;
}

BOOL CXMLProfile::LoadBuffer(LPCSTR lpText, int nLength, int nTargetCodePage) {
  if (!m_pXML) return FALSE;
  m_pXML->Clear();
  BOOL bOk = m_pXML->ParseBuffer(lpText, nLength, nTargetCodePage);
  if (!bOk) m_pXML->Clear();
  TakeRoot();
  return bOk;
}

BOOL CXMLProfile::LoadFile(LPCSTR lpszPath, int nTargetCodePage) {
  if (!m_pXML) return FALSE;
  m_pXML->Clear();
  BOOL bOk = m_pXML->LoadFile(lpszPath, nullptr, nTargetCodePage);
  if (!bOk) m_pXML->Clear();
  TakeRoot();
  return bOk;
}

BOOL CXMLProfile::SaveFile(LPCSTR lpszPath, int nTextCodePage, int nOutCodePage) {
  return m_pXML ? m_pXML->SaveFile(lpszPath, nullptr, nTextCodePage, nOutCodePage) : FALSE;
}

DWORD CXMLProfile::SetOptions(DWORD dwOptions) {
  DWORD dwOld = m_dwOptions;
  m_dwOptions = dwOptions;
  return dwOld;
}

DWORD CXMLProfile::ModifyOptions(DWORD dwRemove, DWORD dwAdd) {
  DWORD dwOld = m_dwOptions;
  // Bits are removed before others are added, so a bit in both masks ends up set: old 3 with
  // dwRemove 3 and dwAdd 1 gives 1.
  m_dwOptions = (dwOld & ~dwRemove) | dwAdd;
  return dwOld;
}
