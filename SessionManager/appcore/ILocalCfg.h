#pragma once
// A configuration object: typed, key-addressed access to one configuration file (or to a
// document held only in memory) and the hooks told of every change. Section, key and index
// address a value as each kind describes; the index -1 names a plain key, 0 or more a row
// of a table. A set flush writes the file after the change, a set reload reads it again
// before the read. Any thread may call; every operation holds the object's own lock.

#include "clib/TClibStr.h"
#include "appcore/IObject.h"

namespace qor::mobile {

class ICfgHook;

// Kinds given to CreateLocalCfg; any value above CfgType_MemCache (or negative) is the
// whole-text kind.
enum : int {
  CfgType_Json = 0,
  CfgType_XML = 1,
  CfgType_INI = 2,
  CfgType_MemCache = 3,
  CfgType_Other = 5,
};

// Results of the operations that parse a text.
constexpr int kCfgOk = 0;
constexpr int kCfgParseFailed = 22;

class ILocalCfg : public IObject {
 public:
  virtual int GetCfgType() = 0;
  virtual LPCSTR GetCfgPath() = 0;
  virtual LPCSTR GetCfgName() = 0;
  virtual int DeleteKey(LPCSTR lpszSection, LPCSTR lpszKey, bool bFlush) = 0;
  virtual int AddArrayItem(LPCSTR lpszSection, LPCSTR lpszKey, bool bFlush) = 0;
  virtual void DeleteData(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bFlush) = 0;
  virtual int GetDataCount(LPCSTR lpszSection, LPCSTR lpszKey, bool bReload) = 0;
  virtual void SetString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, int nIndex, bool bFlush) = 0;
  // The text cut to nSize - 1 and terminated; the buffer is returned.
  virtual LPSTR GetString(LPCSTR lpszSection, LPCSTR lpszKey, LPSTR lpszBuffer, WORD nSize, int nIndex,
                          bool bReload) = 0;
  virtual LPSTR GetStringDef(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszBuffer, WORD nSize,
                             int nIndex, bool bReload) = 0;
  virtual void SetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nValue, int nIndex, bool bFlush) = 0;
  virtual int GetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) = 0;
  virtual int GetIntDef(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, int nIndex, bool bReload) = 0;
  virtual void SetFloat(LPCSTR lpszSection, LPCSTR lpszKey, float fValue, int nIndex, bool bFlush) = 0;
  virtual float GetFloat(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) = 0;
  virtual float GetFloatDef(LPCSTR lpszSection, LPCSTR lpszKey, float fDefault, int nIndex, bool bReload) = 0;
  virtual int GetCfgText(LPSTR lpBuffer, int nSize) = 0;
  virtual TClibStr GetCfgString() = 0;
  virtual int SetCfgText(LPCSTR lpszText) = 0;
  virtual int ReloadCfg(bool bLock) = 0;
  virtual int FlushCfg(bool bLock) = 0;
  virtual int GetCfgTextAlias(LPSTR lpBuffer, int nSize) = 0;
  virtual void ClearCfg() = 0;
  virtual void AddCfgHook(ICfgHook* pIHook) = 0;
  virtual void RemoveCfgHook(ICfgHook* pIHook) = 0;
  virtual void RemoveAllCfgHooks() = 0;
  virtual void NotifyDelete(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey) = 0;
  virtual void NotifyChange(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) = 0;
  virtual void NotifyChangeInt(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, int nValue) = 0;
  virtual void NotifyChangeFloat(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, float fValue) = 0;
  virtual void NotifyReset(ILocalCfg* pISource) = 0;
};

}  // namespace qor::mobile
