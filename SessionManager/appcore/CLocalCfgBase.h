#pragma once
// The common base of the configuration kinds: the file's path and title, loading the file
// (deciphering a "dax" file), saving it whole through a temporary file that replaces it,
// the registered hooks and the five notifications, and the object's recursive lock.
//
// Saves never lose data: a save that fails keeps the object changed and reports, and a
// file that was there but did not parse is never overwritten by the object's own saves
// (only by an explicit SetCfgText). Notifications run under the lock before the change
// they announce, so a hook that reads the object sees the old value; a hook must not add
// or remove hooks of the same object from inside a notification.

#include "appcore/ILocalCfg.h"

#include "clib/ClibCompat.h"

#include <memory>
#include <string>
#include <vector>

class CJson;
class CJsonVariant;
class CXMLPro;

class CLocalCfgBase : public qor::mobile::ILocalCfg {
 public:
  // Files are read up to this size; a larger one reads as missing.
  static constexpr size_t kMaxFileSize = 64u << 20;
  // What FlushCfg and friends answer when the file could not be written.
  static const int kCfgSaveFailed;

  CLocalCfgBase(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave);
  ~CLocalCfgBase() override;
  CLocalCfgBase(const CLocalCfgBase&) = delete;
  CLocalCfgBase& operator=(const CLocalCfgBase&) = delete;

  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  int GetCfgType() override { return m_CFGType; }
  LPCSTR GetCfgPath() override { return m_szPath; }
  LPCSTR GetCfgName() override { return m_szName; }
  int GetCfgTextAlias(LPSTR lpBuffer, int nSize) override { return GetCfgText(lpBuffer, nSize); }
  void AddCfgHook(qor::mobile::ICfgHook* pIHook) override;
  void RemoveCfgHook(qor::mobile::ICfgHook* pIHook) override;
  void RemoveAllCfgHooks() override;
  void NotifyDelete(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey) override;
  void NotifyChange(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) override;
  void NotifyChangeInt(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, int nValue) override;
  void NotifyChangeFloat(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, float fValue) override;
  void NotifyReset(ILocalCfg* pISource) override;

  bool IsEncrypted() const { return m_bEncrypt; }
  bool IsChanged();
  // Up to nSize bytes of the file (deciphered when enciphered); the count read, 0 on failure.
  int ReadCfgFile(LPBYTE lpBuffer, int nSize);
  // The whole file (deciphered when enciphered); its length, 0 when missing.
  int ReadCfgBuffer(std::string& data);

 protected:
  // Reads the file into the kind's document (ParseLoaded); with a buffer, its first bytes
  // are copied there too. A missing or empty file counts as 128 zero bytes.
  bool LoadCfgFile(LPSTR lpBuffer = nullptr, int nSize = 0);
  // The kind's parse of a loaded text (up to its first NUL); the base parses nothing.
  virtual bool ParseLoaded(LPCSTR lpText, int nLength);
  // Writes the given text (the kind's GetCfgString when null or empty) when the object has
  // changed and may save; false when that write failed or was refused.
  bool SaveCfgFile(LPCSTR lpszText);
  // The same with exactly this text (an empty text writes an empty file).
  bool SaveCfgText(std::string text);
  // The file's bytes as stored, and whether it was there.
  bool ReadRawFile(std::string& data);

  int m_CFGType;
  std::unique_ptr<CJson> m_pJson;
  CJsonVariant* m_jsonRoot = nullptr;
  std::unique_ptr<CXMLPro> m_pCXMLPro;
  std::vector<qor::mobile::ICfgHook*> m_arHook;
  bool m_bEncrypt;
  char m_szPath[256] = {};
  char m_szName[48] = {};
  bool m_bNoSave;
  bool m_bChanged = false;
  // The file was there and did not parse: its own saves must not overwrite it.
  bool m_bUnparsable = false;
  CRITICAL_SECTION m_csLock;
};
