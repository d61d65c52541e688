#pragma once
// The XML document: the tree plus the code pages its text is held in, a reader that turns
// bytes in any supported encoding into the tree, and a writer that renders the tree as
// indented text in a chosen encoding, to a buffer or to a file (optionally enciphered).
// Loading can expand include directives; nodes of another document can be merged in.
// Convenience operations address text and attributes by path, import INI and JSON texts,
// and take a keyed digest of a subtree.
//
// Text inside a document is in code page 936 unless a caller asks otherwise; files are
// usually UTF-8. One thread at a time uses a document.

#include "docs/CXMLCore.h"
#include "docs/XmlCodePages.h"
#include "docs/XmlParseError.h"

#include <ctime>
#include <string>

class CXML : public CXMLCore {
 public:
  explicit CXML(LPCSTR lpszRootName = nullptr, int nDocCodePage = XMLCP_GBK);
  ~CXML() override = default;

  int GetDocCodePage() const { return m_nDocCodePage; }
  void SetDocCodePage(int nCodePage) { m_nDocCodePage = nCodePage; }
  int GetTextCodePage() const { return m_nTextCodePage; }
  void SetTextCodePage(int nCodePage) { m_nTextCodePage = nCodePage; }
  int GetDeclaredCodePage() const { return m_nDeclaredCodePage; }
  void SetDeclaredCodePage(int nCodePage) { m_nDeclaredCodePage = nCodePage; }
  float GetVersion() const { return m_fVersion; }

  // ---- Reading --------------------------------------------------------------------------
  // Parses bytes into the tree, converting them to the target code page. A failure leaves
  // one empty root element and records where the text went wrong (GetParseError).
  BOOL ParseBuffer(LPCSTR lpText, int nLength, int nTargetCodePage);
  const XmlParseError& GetParseError() const { return m_parseError; }
  // Reads the whole file; with a key, the enciphered form is checked and deciphered.
  BOOL LoadFile(LPCSTR lpszPath, LPCSTR lpszKey, int nTargetCodePage);
  // LoadFile, then expands the include directives below the root element relative to the
  // file's directory. Failures write "%s load failed" into the error buffer when given.
  BOOL LoadFileWithIncludes(LPCSTR lpszPath, LPSTR lpszError, int nErrorSize, LPCSTR lpszKey, int nTargetCodePage);
  BOOL ProcessIncludes(XMLNODE* pNode, LPCSTR lpszHomeDir, LPSTR lpszError, int nErrorSize, LPCSTR lpszKey,
                       int nTargetCodePage);
  BOOL LoadAndMerge(XMLNODE* pTarget, LPCSTR lpszPath, LPSTR lpszError, int nErrorSize, LPCSTR lpszKey,
                    int nTargetCodePage, LPCSTR lpszSourcePath, BOOL bAsChild);
  // Merges the source document's root element (or the node at lpszSourcePath) into the
  // target (the root element when null): as a child, or replacing the target's content.
  BOOL Merge(XMLNODE* pTarget, CXML* pSource, LPSTR lpszError, int nErrorSize, LPCSTR lpszSourcePath, BOOL bAsChild,
             BOOL bTakeName);
  BOOL MergeText(XMLNODE* pTarget, LPCSTR lpText, int nLength, int nTargetCodePage, LPCSTR lpszSourcePath,
                 BOOL bAsChild, BOOL bTakeName);

  // ---- Writing --------------------------------------------------------------------------
  BOOL SaveToBuffer(LPSTR lpBuffer, int nSize, int* pnLength, int nTextCodePage, int nOutCodePage);
  // Writes through a temporary file that replaces the target only when every byte is on
  // disk; false when rendering or any write fails.
  BOOL SaveFile(LPCSTR lpszPath, LPCSTR lpszKey, int nTextCodePage, int nOutCodePage);
  // The writer. With a null buffer or a size of 0, *pnLength is the size needed. A start
  // node that is null or the root element renders the whole document with its "xml"
  // declaration; any other node is rendered with the siblings after it.
  BOOL RenderDocument(XMLNODE* pStart, LPSTR lpBuffer, int nSize, int* pnLength, int nTextCodePage, int nOutCodePage);
  XMLNODE* GetRootNode();
  BOOL Clear();
  BOOL ClearRootChildren();

  // ---- Values at paths (see CXMLCore for paths) -----------------------------------------
  LPCSTR GetPathText(LPCSTR lpszPath);
  LPCSTR GetPathTextDef(LPCSTR lpszPath, LPCSTR lpszDefault);
  int GetPathString(LPCSTR lpszPath, LPCSTR lpszDefault, LPSTR lpszBuffer, int nSize);
  DWORD GetPathInt(LPCSTR lpszPath, DWORD dwDefault);
  time_t GetPathTime(LPCSTR lpszPath);
  BOOL SetNodeTextByPath(LPCSTR lpszPath, LPCSTR lpszText);
  BOOL SetPathText(LPCSTR lpszPath, LPCSTR lpszText);
  BOOL SetPathInt(LPCSTR lpszPath, int nValue);
  BOOL SetPathTime(LPCSTR lpszPath, time_t tValue);

  // A null attribute name means "DATA", except in the two *Value operations.
  LPCSTR GetPathAttribValue(LPCSTR lpszPath, LPCSTR lpszAttrib);
  LPCSTR GetPathAttribText(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszDefault);
  int GetPathAttribString(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszDefault, LPSTR lpszBuffer, int nSize);
  DWORD GetPathAttribInt(LPCSTR lpszPath, LPCSTR lpszAttrib, DWORD dwDefault);
  time_t GetPathAttribTime(LPCSTR lpszPath, LPCSTR lpszAttrib);
  BOOL SetPathAttribValue(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszValue);
  BOOL SetPathAttribText(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszText);
  BOOL SetPathAttribInt(LPCSTR lpszPath, LPCSTR lpszAttrib, int nValue);
  BOOL SetPathAttribTime(LPCSTR lpszPath, LPCSTR lpszAttrib, time_t tValue);

  // ---- Special children, relative paths -------------------------------------------------
  LPCSTR GetChildText(XMLNODE* pNode);
  LPCSTR GetChildComment(XMLNODE* pNode);
  LPCSTR GetChildCData(XMLNODE* pNode);
  BOOL SetChildText(XMLNODE* pNode, LPCSTR lpszText);
  BOOL SetChildComment(XMLNODE* pNode, LPCSTR lpszText);
  BOOL SetChildCData(XMLNODE* pNode, LPCSTR lpszText);
  XMLNODE* CreatePath(XMLNODE* pNode, LPCSTR lpszPath, DWORD dwType, DWORD dwFlags);
  XMLNODE* FindPath(XMLNODE* pNode, LPCSTR lpszPath, BOOL bCreate);
  XMLNODE* FindChildByIndex(XMLNODE* pNode, LPCSTR lpszName, int nIndex, BOOL bCreate);
  XMLNODE* FindChildByAttrib(XMLNODE* pNode, LPCSTR lpszName, LPCSTR lpszAttrib, LPCSTR lpszValue);
  BOOL ClearNode(XMLNODE* pNode);
  BOOL RemoveChildren(XMLNODE* pNode);

  // ---- Imports and digest ---------------------------------------------------------------
  BOOL ImportIniFile(XMLNODE* pNode, LPCSTR lpszPath, int nCodePage);
  BOOL ImportIni(XMLNODE* pNode, LPCSTR lpText, int nLength, int nCodePage);
  BOOL ImportJson(XMLNODE* pNode, LPCSTR lpText, int nLength);
  // 32 lower-case hex digits of the keyed digest of the subtree at the path.
  BOOL GetNodeDigest(LPCSTR lpszPath, LPSTR lpszBuffer, int nSize, BOOL bWithAttribs);

 private:
  // The final bytes of a rendering in the output code page (a UTF-16 mark included, no
  // terminator); false when a conversion yields nothing.
  bool RenderBytes(XMLNODE* pStart, int nTextCodePage, int nOutCodePage, std::string& out, size_t& nTextLength);
  bool RunParser(const char* lpText, size_t nText);
  void SetDeclarationItem(XMLNODE* pDecl, LPCSTR lpszName, LPCSTR lpszValue);
  void CopyInto(XMLNODE* pDest, XMLNODE* pSource, CXML& source);
  BOOL SetChildOfType(XMLNODE* pNode, LPCSTR lpszText, DWORD dwType);
  LPCSTR ChildOfType(XMLNODE* pNode, DWORD dwType);

  int m_nDocCodePage;
  int m_nTextCodePage = XMLCP_GBK;
  int m_nDeclaredCodePage = XMLCP_UTF8;
  float m_fVersion = 1.0f;
  XmlParseError m_parseError;
};
