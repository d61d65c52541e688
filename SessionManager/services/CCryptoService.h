#pragma once
// The trade-password store "CryptoSvr": for the running process only, each trade account's
// password (keyed by client id) inside a one-row IX record "TradeCrypto" whose "PWD" is a
// secure value, read back enciphered or in clear; and the "<text>_end" Blowfish rendering of
// any text with the helper key setting (BlowfishEndText).
//
// A record is dropped when its password is set empty or with "RemoveTradeCrypto" (the
// client's, or every record), which the session's owner calls at logout; records are wiped
// when they are replaced, removed or the service goes. The bridge calls the options from the
// main thread only, so the store takes no lock.

#include "appcore/CDataServiceBase.h"

#include "foundation/Secret.h"

#include <map>
#include <string>

class CCryptoService : public CDataServiceBase {
 public:
  explicit CCryptoService(qor::mobile::IAppCore* pICore);
  ~CCryptoService() override;

  // The owner is ignored: the store belongs to the process.
  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "TradeCrypto" (client id, type 1 clear / else enciphered, result, size): 1 when no record.
  // "BlowfishCrypto" (text, hex flag, result, size) and "OtherCrypto": 0.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // "TradeCrypto" (client id, password; empty removes), "RemoveTradeCrypto" (client id; null
  // or empty removes all), "BlowfishKey" (int, kept only), "OtherCrypto": 0.
  int SetOptV(LPCSTR lpszKey, va_list args) override;

  int GetBlowfishKey() const { return m_nBlowfishKey; }
  size_t GetRecordCount() const { return m_mapTradePwd.size(); }

 private:
  void StoreTradePwd(const std::string& clientId, LPCSTR lpszPassword);
  void RemoveTradePwd(LPCSTR lpszClientId);
  int ReadTradePwd(LPCSTR lpszClientId, int nType, LPSTR lpszResult, int nSize) const;

  std::map<std::string, platform::Secret<std::string>> m_mapTradePwd;
  int m_nBlowfishKey = 0;
};
