#pragma once
// The user location cache "CacheUserInfo": the country, region, city and network operator
// of the client's internet address as last stored in section "Region" of "datacache.json",
// reloaded on every session login and answered through the getter ("Country", "Region",
// "City", "ISP"). LocateByIP fills that section from the first IP-location web service, or
// from the second when the first gives nothing usable; nothing in the system calls it yet.
//
// The two services' addresses and the second one's access key are settings of the system
// configuration (section "IPLocate": "FirstURL", "SecondURL", "SecondKey"); the key is
// never logged. Without an address a service is not asked.
//
// Logins run on completion threads, getters on callers' threads: the fields sit under a lock.

#include "appcore/CDataServiceBase.h"

#include <ctime>
#include <functional>
#include <mutex>
#include <string>

class CCacheUserInfo : public CDataServiceBase, public qor::mobile::IMBTimer {
 public:
  // The HTTP GET the lookup runs (base URL, path, answer text) → answer length.
  using HttpGet = std::function<int(const std::string&, const std::string&, std::string&)>;

  static constexpr LPCSTR kDefaultSecondKey = "Wm4rKz7QbN2xYe9TjL5sVa3G";
  static constexpr LPCSTR kFirstOrg = "IPLocate1";
  static constexpr LPCSTR kSecondOrg = "IPLocate2";

  CCacheUserInfo(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, HttpGet httpGet = {});
  ~CCacheUserInfo() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "Country", "Region", "City", "ISP" (buffer, size): the value cut to the size; 1.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  void OnTimer(int) override {}

  // Reads section "Region" of "datacache.json" into the fields; a missing file keeps them.
  void ReloadLocation();
  // Writes section "Region" of the configuration object from the web services; true when
  // one of them answered usably. The fields change at the next ReloadLocation.
  bool LocateByIP(qor::mobile::ILocalCfg* pICacheCfg);

  time_t GetUpdateTime();

 private:
  bool TryFirst(qor::mobile::ILocalCfg* pICfg);
  bool TrySecond(qor::mobile::ILocalCfg* pICfg);
  void Stamp(qor::mobile::ILocalCfg* pICfg, const std::string& answer);

  HttpGet m_httpGet;
  int m_nLocateTimerID = 0;
  std::string m_strIP;
  std::string m_strFirstURL;
  std::string m_strSecondURL;
  std::string m_strSecondKey = kDefaultSecondKey;
  char m_szCountry[8] = {};
  char m_szRegion[24] = {};
  char m_szCity[64] = {};
  char m_szISP[64] = {};
  time_t m_tUpdateTime = 0;
  std::mutex m_csFields;
};
