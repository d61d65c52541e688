#pragma once
// The push-channel login "TPMSvc". It owns three links: the backstage link (CBackstageTP)
// that logs the user in to the push back end and fetches a single-sign-on token, the TPM link
// "TPMLink" that logs in with that token and the device token (raw command 10200) and then
// carries the pushes, and the push link "PushSwapLink", never connected, to whose session
// every push and kick-out of the TPM link is handed so the caller receives them through an
// ordinary session. The device token lives in "datacache.json" ("TPM"/"DeviceToken").
//
// Notify runs on the links' delivery threads; one lock (shared with the backstage link)
// covers the tokens, the user of the backstage login and the login steps.

#include "appcore/CDataServiceBase.h"
#include "appcore/ISession.h"
#include "services/CBackstageTP.h"

#include "foundation/Bytes.h"

#include <cstdint>
#include <mutex>
#include <string>

class CJsonVariant;

class CTPMSvc : public CDataServiceBase, public qor::mobile::IMsgNotify {
 public:
  // The delivery type the backstage link gives the owner when its login is committed.
  static constexpr int kLoginCommitted = 4;

  struct CheckUserAnswer {
    int nReturnNo = -1;
    std::string message;
    std::string qorid;
    std::string zh;
    std::string token;
  };

  CTPMSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  ~CTPMSvc() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "RunParam" (JSON text: "Token", "OID", "ClustreID"), "OID" (text): 0.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  // "GetPushSession" (ISession**): the push link's session, borrowed. Other keys: 0.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // The job data carries the caller's IMsgNotify*: 0 started (or already), 1 no sink or push link.
  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;
  void Notify() override;

  // The backstage link's login commit and the answers of the service's jobs on it.
  void OnBackstageEvent(qor::mobile::SESSIONEVENT& event);

  // "ClientInfo" of the backstage and TPM links.
  static void SetClientInfo(qor::mobile::ISession* pISession, const std::string& clientInfo);
  // An "ACL:checkuser" answer ("SSO:applysso" answers are read the same way).
  static CheckUserAnswer ReadCheckUser(const platform::Bytes& body);
  // The "PUL:update_device_info" body.
  static std::string DeviceInfoBody(const std::string& qorid, const std::string& oid, int64_t nDeviceToken);

  // Held by both links' handlers, so the login steps of the two never interleave.
  std::recursive_mutex& GetLock() { return m_csTPM; }
  int64_t GetDeviceToken() const { return m_nDeviceToken; }
  const std::string& GetSSOToken() const { return m_strSSOToken; }
  qor::mobile::ISession* GetTPMSession() const;
  qor::mobile::ISession* GetBackstageSession() const { return m_BackstageTP.GetSession(); }

 private:
  void OnTPMJobNotify(qor::mobile::SESSIONEVENT& event);
  void ForwardPush(qor::mobile::SESSIONEVENT& event);
  void ApplySSO();
  void OnApplySSOAns(const platform::Bytes& body, int nErrType);
  void LoginTPM();
  void OnLoginAns(const platform::Bytes& body);
  void UpdateDeviceInfo();
  std::string RunParamText(LPCSTR lpszKey) const;

  qor::mobile::ILocalCfg* m_pCacheCfg = nullptr;
  qor::mobile::IMBClient* m_pMBClientTPM = nullptr;
  qor::mobile::IMBClient* m_pMBClientPush = nullptr;
  CJsonVariant* m_jsRunParam = nullptr;
  CBackstageTP m_BackstageTP;
  std::string m_strSSOToken;
  std::string m_strMACHINEID;
  std::string m_strClientInfo;
  uint32_t m_dwVendorId = 0;
  uint32_t m_dwAppId = 0;
  int64_t m_nDeviceToken = 0;
  std::string m_strOIDOpt;
  std::recursive_mutex m_csTPM;
};
