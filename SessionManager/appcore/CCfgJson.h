#pragma once
// The JSON configuration kinds: a JSON file (written whole, as compact JSON text in code
// page 936, at each flush of a changed object and at destruction) and the in-memory kind,
// which starts as "{}" and never reads or writes a file. Sections, keys and indexes
// address values as CfgJsonPath describes. Values of another type than a getter asks for
// are converted: numbers are read from the value's text, texts are the value's text (compact
// JSON for objects and arrays); null reads as absent.

#include "appcore/CLocalCfgBase.h"

#include <string>

class CCfgJson : public CLocalCfgBase {
 public:
  CCfgJson(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave);
  ~CCfgJson() override;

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
  int GetCfgText(LPSTR lpBuffer, int nSize) override;
  TClibStr GetCfgString() override;
  int SetCfgText(LPCSTR lpszText) override;
  int ReloadCfg(bool bLock) override;
  int FlushCfg(bool bLock) override;
  void ClearCfg() override;

 protected:
  bool ParseLoaded(LPCSTR lpText, int nLength) override;

 private:
  bool IsFileKind() const { return m_CFGType == qor::mobile::CfgType_Json; }
  void TakeRoot();
  // Assigns the value (consumed) at the address, creating what is missing.
  void Store(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, CJsonVariant* pValue);
  // The addressed value with a new reference, or null; reloads first when asked.
  CJsonVariant* Lookup(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload);
  void FlushIf(bool bFlush);
  // The addressed value's text; false when it is absent or null.
  bool ValueText(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload, std::string& text);
};
