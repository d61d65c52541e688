#pragma once
// A client object: one session of the session manager, created with the client and
// destroyed with it, and the user logged in on that session. Once the session reports a
// login, every send on it is refused until SetUserInfo has named the user; from then on
// the client offers the user's folder "<core user path>user_<QORID>/" and the user's
// configuration files. The count of references starts at 0: the services created for the
// client hold it, and the client goes (with its session) when the last of them releases it.

#include "appcore/CEventHookBase.h"
#include "appcore/IAppCore.h"
#include "appcore/IMBClient.h"

#include <atomic>

class CMBClient : public qor::mobile::IMBClient, public qor::mobile::CEventHookBase {
 public:
  CMBClient(qor::mobile::IAppCore* pIAppCore, int nClientType, LPCSTR lpszSessionName);
  ~CMBClient() override;
  CMBClient(const CMBClient&) = delete;
  CMBClient& operator=(const CMBClient&) = delete;

  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  LONG AddRef() override;
  bool Release() override;
  qor::mobile::ISession* GetSession() override;
  int GetClientType() override { return m_nClientType; }
  LPCSTR GetUserPath() override;
  LPCSTR GetUserDir() override { return GetUserPath(); }
  qor::mobile::ILocalCfg* GetUserSetCfg() override;
  qor::mobile::ILocalCfg* GetCacheCfg() override;
  qor::mobile::ILocalCfg* GetMemCacheCfg() override;
  qor::mobile::ILocalCfg* CreateUserCfg(LPCSTR lpszName, int nKind, bool bNoSave) override;
  // Clears the content of the user's configuration, as the core's release does.
  void ReleaseUserCfg(LPCSTR lpszName) override;
  int AddEventHook(qor::mobile::IEventHook* pIHook) override;
  int RemoveEventHook(qor::mobile::IEventHook* pIHook) override;
  int AddCfgHook(LPCSTR lpszFullPath, qor::mobile::ICfgHook* pIHook) override;
  int RemoveCfgHook(LPCSTR lpszFullPath, qor::mobile::ICfgHook* pIHook) override;
  qor::mobile::IDataService* GetDataService(LPCSTR lpszName) override;
  // A QORID that would leave the users' folder (a separator, "." or "..") is refused: the
  // user stays unknown and sends stay refused.
  void SetUserInfo(LPCSTR lpszQORID, LPCSTR lpszUserName, LPCSTR lpszUserCode, int nUserType) override;
  int GetUserType() override { return m_nUserType; }
  LPCSTR GetUserCode() override { return m_szUserCode; }
  LPCSTR GetUserName() override { return m_szUserName; }
  LPCSTR GetQORID() override { return m_szQORID; }
  LPCSTR GetSessionName() override;

  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  bool HasUserInfo() const { return m_bUserInfo.load(); }

 private:
  qor::mobile::ILocalCfg* UserCfg(LPCSTR lpszName, int nKind, bool bNoSave);
  qor::mobile::ILocalCfg* FindCfg(LPCSTR lpszFullPath);

  volatile LONG m_nRef = 0;
  qor::mobile::IAppCore* m_pIAPPCore;
  qor::mobile::ISession* m_pISession = nullptr;
  int m_nClientType;
  std::atomic<bool> m_bUserInfo{false};
  int m_nUserType = 0;
  char m_szUserCode[16] = {};
  char m_szQORID[32] = {};
  char m_szUserName[28] = {};
  char m_szUserPath[260] = {};
  char m_szSessionName[48] = {};
};
