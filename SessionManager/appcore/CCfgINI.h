#pragma once
// The INI configuration kind: sections and keys of a private-profile file, read and written
// key by key through the profile layer (which compares names without regard to case); the
// index, reload and flush arguments are ignored and every key write reaches the file at
// once. The whole text goes through GetCfgText (deciphered) and SetCfgText (enciphered
// when the file is), so an enciphered file can only be handled whole.

#include "appcore/CLocalCfgBase.h"

class CCfgINI : public CLocalCfgBase {
 public:
  CCfgINI(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave);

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
  // The file's bytes (deciphered) copied up to nSize, not terminated; 1.
  int GetCfgText(LPSTR lpBuffer, int nSize) override;
  // The file's bytes as stored, never deciphered.
  TClibStr GetCfgString() override;
  int SetCfgText(LPCSTR lpszText) override;
  int ReloadCfg(bool bLock) override;
  int FlushCfg(bool bLock) override;
  void ClearCfg() override {}

 private:
  std::string ReadKey(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, DWORD nSize);
  void WriteKey(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue);
};
