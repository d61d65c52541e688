#pragma once
// The XML configuration kind: the file kept as a document (code page 936), sections as
// element paths below the root element (names compared without regard to case, the path
// cut at 45 characters), keys as attributes. With an index the last component of the
// section names a repeated element and the index its position among the children of that
// name. Getters create missing elements (they reach the file at its next write); the file
// is written only by a flush of a changed object, never at destruction. A document without
// root element (a missing or unparsable file) stores nothing.

#include "appcore/CLocalCfgBase.h"

#include <string>

struct XMLNODE;

class CCfgXML : public CLocalCfgBase {
 public:
  CCfgXML(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave);
  ~CCfgXML() override;

  int DeleteKey(LPCSTR lpszSection, LPCSTR lpszKey, bool bFlush) override;
  int AddArrayItem(LPCSTR lpszSection, LPCSTR lpszKey, bool bFlush) override;
  void DeleteData(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bFlush) override;
  int GetDataCount(LPCSTR lpszSection, LPCSTR lpszKey, bool bReload) override;
  void SetString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, int nIndex, bool bFlush) override;
  LPSTR GetString(LPCSTR lpszSection, LPCSTR lpszKey, LPSTR lpszBuffer, WORD nSize, int nIndex, bool bReload) override;
  LPSTR GetStringDef(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszBuffer, WORD nSize, int nIndex,
                     bool bReload) override;
  void SetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nValue, int nIndex, bool bFlush) override;
  int GetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) override;
  int GetIntDef(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, int nIndex, bool bReload) override;
  void SetFloat(LPCSTR lpszSection, LPCSTR lpszKey, float fValue, int nIndex, bool bFlush) override;
  float GetFloat(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) override;
  float GetFloatDef(LPCSTR lpszSection, LPCSTR lpszKey, float fDefault, int nIndex, bool bReload) override;
  // UTF-8 rendering; GetCfgString (and the file) are in code page 936.
  int GetCfgText(LPSTR lpBuffer, int nSize) override;
  TClibStr GetCfgString() override;
  int SetCfgText(LPCSTR lpszText) override;
  int ReloadCfg(bool bLock) override;
  int FlushCfg(bool bLock) override;
  void ClearCfg() override;

 protected:
  bool ParseLoaded(LPCSTR lpText, int nLength) override;

 private:
  enum class Create { None, Repeated, All };
  // The addressed element; Repeated creates the repeated children up to the index below an
  // existing parent (and the section path with index -1), All creates every missing one.
  XMLNODE* Element(LPCSTR lpszSection, int nIndex, Create create);
  // The attribute's text when the element and attribute exist.
  bool ReadAttr(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, Create create, std::string& value);
  void WriteAttr(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, LPCSTR lpszValue);
  bool ReadNumberText(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload, bool bDefault, std::string& value);
  void FlushIf(bool bFlush);
  bool Render(int nOutCodePage, std::string& text);

  bool m_bHasRoot = false;
};
