#pragma once
// The backstage link "BackstageTP" of the push channel: a session of its own that logs the
// user in to the push back end with the user's token ("ACL.checkuser") whenever it connects,
// commits that login and hands the owner the login and the answers of the owner's own jobs.

#include "appcore/IAppCore.h"
#include "appcore/ISession.h"

#include <string>

class CTPMSvc;

class CBackstageTP : public qor::mobile::IMsgNotify {
 public:
  CBackstageTP(CTPMSvc* pOwner, qor::mobile::IAppCore* pIAppCore);
  ~CBackstageTP() override;
  CBackstageTP(const CBackstageTP&) = delete;
  CBackstageTP& operator=(const CBackstageTP&) = delete;

  void SetRunParam(const std::string& token, const std::string& oid, const std::string& clusterID);
  // Creates and prepares the link; false when no client could be made.
  bool Open(const std::string& clientInfo);
  void Notify() override;

  qor::mobile::ISession* GetSession() const;
  const std::string& GetQORID() const { return m_strQORID; }
  const std::string& GetZH() const { return m_strZH; }
  const std::string& GetOID() const { return m_strOID; }
  const std::string& GetClusterID() const { return m_strClusterID; }

 private:
  void OnJobNotify(qor::mobile::SESSIONEVENT& event);
  void SendCheckUser(qor::mobile::ISession* pISession);
  void OnCheckUserAns(qor::mobile::SESSIONEVENT& event);

  CTPMSvc* m_pOwner;
  qor::mobile::IMBClient* m_pMBClient = nullptr;
  qor::mobile::IAppCore* m_pAppCore;
  std::string m_strCurToken;
  std::string m_strOID;
  std::string m_strClusterID;
  std::string m_strQORID;
  std::string m_strZH;
};
