#pragma once
// The whole-text configuration kind: a file handled only as a whole text (GetCfgText,
// GetCfgString and SetCfgText as the INI kind has them). Key-level operations do nothing:
// number getters answer 0, string getters an empty text of their own (the caller's buffer
// is left alone), DeleteKey announces the deletion and answers 0.

#include "appcore/CCfgINI.h"

class CCfgOther : public CCfgINI {
 public:
  CCfgOther(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave);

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

 private:
  void CheckKind();

  char m_szEmpty[1] = {};
};
