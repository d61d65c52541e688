/*
 * Ties one session to one user and gives access to that user's configuration files. The
 * constructor creates the session and hooks itself into it, so OnSendBefore can hold back sends
 * after login until SetUserInfo has stored the user. File access builds a path under GetUserPath
 * and asks the core's data model to create or find the configuration, so SetUserInfo must come
 * first there too. Most calls cope with a missing core, session or data model by returning null or
 * 1.
 */
#include "appcore/CMBClient.h"

#include "appcore/CfgValueText.h"
#include "appcore/CoreCfgFiles.h"
#include "appcore/XLog.h"

#include "clib/ClibFileFind.h"
#include "clib/ClibSafeFormat.h"

#include <cstring>
#include <string>

using qor::mobile::ILocalCfg;

namespace {

constexpr LPCSTR kNeedUserInfo = "\xc7\xeb\xc9\xe8\xd6\xc3\xb1\xd8\xd0\xeb\xd0\xc5\xcf\xa2";  // 请设置必须信息

// The name becomes one component of a path, so "10001" passes while an empty name, "..", or "a/b"
// does not.
bool IsSafeFolderName(LPCSTR lpszName) {
  if (!lpszName || !*lpszName) return false;
  if (strcmp(lpszName, ".") == 0 || strcmp(lpszName, "..") == 0) return false;
  return strpbrk(lpszName, "/\\") == nullptr;
}

}  // namespace

CMBClient::CMBClient(qor::mobile::IAppCore* pIAppCore, int nClientType, LPCSTR lpszSessionName)
    : CEventHookBase(lpszSessionName, pIAppCore, qor::mobile::HookType_Normal), m_pIAPPCore(pIAppCore),
      m_nClientType(nClientType) {
  CfgCopyText(lpszSessionName, m_szSessionName, sizeof m_szSessionName);
  MLOG_MUST(m_pIAPPCore != nullptr, "m_pIAPPCore!=NULL");
  qor::mobile::ISessionManager* pIManager = m_pIAPPCore ? m_pIAPPCore->GetSessionManager() : nullptr;
  // With no core or manager the client still exists but has no session; the methods below test for
  // that.
  m_pISession = pIManager ? pIManager->CreateSession(m_szSessionName, true) : nullptr;
  MLOG_MUST(m_pISession != nullptr, "m_pISession!=NULL");
  // The registry's reference ends when the session exits, which may come first: the client
  // keeps its own until it goes.
  if (m_pISession) m_pISession->AddRef();
  // This registration is what brings OnSendBefore its calls.
  if (m_pISession) m_pISession->AddSessionEventHook(this);
}

CMBClient::~CMBClient() {
  if (!m_pISession) return;
  // The session may outlive this call in other holders' hands: it must not call back.
  m_pISession->RemoveSessionEventHook(this);
  qor::mobile::ISessionManager* pIManager = m_pIAPPCore ? m_pIAPPCore->GetSessionManager() : nullptr;
  // Copied because the text belongs to the session, which is about to be destroyed.
  const std::string name = m_pISession->GetSessionName();
  qor::mobile::ISession* pISession = m_pISession;
  // Cleared before the destroy, so a call arriving during it finds no session instead of one half
  // gone.
  m_pISession = nullptr;
  if (pIManager) pIManager->DestroySession(name.c_str());
  // Comes last: this reference keeps the session object alive through DestroySession.
  pISession->Release();
}

int CMBClient::SetOpt(LPCSTR, ...) { return 0; }
int CMBClient::GetOpt(LPCSTR, ...) { return 0; }

LONG CMBClient::AddRef() { return InterlockedIncrement(&m_nRef); }

bool CMBClient::Release() {
  // The count starts at 0, so a Release without an earlier AddRef reaches -1 and deletes nothing.
  // After a true result the caller must not touch the client again.
  if (InterlockedDecrement(&m_nRef) != 0) return false;
  delete this;
  return true;
}

qor::mobile::ISession* CMBClient::GetSession() {
  MLOG_MUST(m_pISession != nullptr, "m_pISession!=NULL");
  // No reference is added for the caller; one who keeps the session beyond the client's life needs
  // its own AddRef.
  return m_pISession;
}

LPCSTR CMBClient::GetUserPath() {
  MLOG_MUST(m_szQORID[0] != 0, "m_szQORID[0]!=0");
  // Rebuilt in a member buffer on each call, so the returned pointer shows the latest user. A core
  // path "/data/" and QORID "10001" give "/data/user_10001/"; before SetUserInfo the part after
  // "user_" is empty.
  clibSafeFormat(m_szUserPath, sizeof m_szUserPath, "%suser_%s/", m_pIAPPCore ? m_pIAPPCore->GetUserPath() : "",
                 m_szQORID);
  return m_szUserPath;
}

ILocalCfg* CMBClient::UserCfg(LPCSTR lpszName, int nKind, bool bNoSave) {
  qor::mobile::IDataModel* pIModel = m_pIAPPCore ? m_pIAPPCore->GetDataModel() : nullptr;
  if (!pIModel) return nullptr;
  // Copied into a string of its own, away from the shared path buffer; a null name leaves just the
  // folder path.
  const std::string path = std::string(GetUserPath()) + (lpszName ? lpszName : "");
  return pIModel->CreateLocalCfg(path.c_str(), nKind, bNoSave);
}

ILocalCfg* CMBClient::GetUserSetCfg() { return UserCfg(CoreCfgFiles::kUserSet, qor::mobile::CfgType_Json, false); }
ILocalCfg* CMBClient::GetCacheCfg() { return UserCfg(CoreCfgFiles::kCache, qor::mobile::CfgType_Json, false); }
ILocalCfg* CMBClient::GetMemCacheCfg() {
  return UserCfg(CoreCfgFiles::kMemCache, qor::mobile::CfgType_MemCache, false);
}

ILocalCfg* CMBClient::CreateUserCfg(LPCSTR lpszName, int nKind, bool bNoSave) {
  return UserCfg(lpszName, nKind, bNoSave);
}

void CMBClient::ReleaseUserCfg(LPCSTR lpszName) {
  const std::string path = std::string(GetUserPath()) + (lpszName ? lpszName : "");
  // Looks the configuration up instead of going through UserCfg, so releasing one that was never
  // opened does not create it.
  if (ILocalCfg* pICfg = FindCfg(path.c_str())) pICfg->ClearCfg();
}

int CMBClient::AddEventHook(qor::mobile::IEventHook* pIHook) {
  // In the hook methods 1 means there was nothing to attach to and 0 means the call was passed on.
  if (!m_pISession) return 1;
  m_pISession->AddSessionEventHook(pIHook);
  return 0;
}

int CMBClient::RemoveEventHook(qor::mobile::IEventHook* pIHook) {
  if (!m_pISession) return 1;
  m_pISession->RemoveSessionEventHook(pIHook);
  return 0;
}

ILocalCfg* CMBClient::FindCfg(LPCSTR lpszFullPath) {
  qor::mobile::IDataModel* pIModel = m_pIAPPCore ? m_pIAPPCore->GetDataModel() : nullptr;
  return pIModel ? pIModel->FindLocalCfg(lpszFullPath) : nullptr;
}

int CMBClient::AddCfgHook(LPCSTR lpszFullPath, qor::mobile::ICfgHook* pIHook) {
  // Expects the full path, unlike CreateUserCfg, and finds only configurations the data model
  // already has.
  ILocalCfg* pICfg = FindCfg(lpszFullPath);
  if (!pICfg) return 1;
  pICfg->AddCfgHook(pIHook);
  return 0;
}

int CMBClient::RemoveCfgHook(LPCSTR lpszFullPath, qor::mobile::ICfgHook* pIHook) {
  ILocalCfg* pICfg = FindCfg(lpszFullPath);
  if (!pICfg) return 1;
  pICfg->RemoveCfgHook(pIHook);
  return 0;
}

qor::mobile::IDataService* CMBClient::GetDataService(LPCSTR lpszName) {
  // The client passes itself along, so the service is made for this client's session and user.
  return m_pIAPPCore ? m_pIAPPCore->GetDataService(this, lpszName) : nullptr;
}

void CMBClient::SetUserInfo(LPCSTR lpszQORID, LPCSTR lpszUserName, LPCSTR lpszUserCode, int nUserType) {
  char szQORID[32] = {};
  // Goes into a local buffer first: the check sees the text at its stored size, and a refused
  // value leaves the earlier user untouched.
  CfgCopyText(lpszQORID, szQORID, sizeof szQORID);
  if (!IsSafeFolderName(szQORID)) {
    MLOG_ERR(-1, "refused QORID \"%s\": it cannot name a user folder", szQORID);
    return;
  }
  memcpy(m_szQORID, szQORID, sizeof m_szQORID);
  CfgCopyText(lpszUserName, m_szUserName, sizeof m_szUserName);
  CfgCopyText(lpszUserCode, m_szUserCode, sizeof m_szUserCode);
  // GetUserPath reads m_szQORID, so the copy above has to come before it.
  const std::string path = GetUserPath();
  if (!clibFileExists(path.c_str())) clibCreateDirectoryTree(path.c_str());
  m_nUserType = nUserType;
  // Opens the gate in OnSendBefore, so it is set only after the names, the folder step and the
  // user type; it is atomic because a send may test it from another thread.
  m_bUserInfo = true;
  if (m_pIAPPCore) m_pIAPPCore->SetQORID(m_szQORID);
}

// Without a session the name given at construction is returned.
LPCSTR CMBClient::GetSessionName() { return m_pISession ? m_pISession->GetSessionName() : m_szSessionName; }

int CMBClient::OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT*) {
  // Answers 0 to let the send go and 1 to refuse it. Sends before login pass, since the login
  // itself has to get out, and so do those of any other session.
  if (pISession != m_pISession || !pISession || !pISession->IsLogined() || m_bUserInfo) return 0;
  MLOG_NOTICE(-1, "%s", kNeedUserInfo);
  return 1;
}
