/*
 * Carries a session from construction through Init, connection, login and exit to its last
 * Release. Operations such as Connect and ExitStart just post an event; PostEvent dispatches it
 * through the state table, and CallHandler turns the table's entry into a call of the matching
 * member. Init comes before them, as it installs that table and creates the engine client. Flags
 * and texts needed for an outside call are first copied to locals under the session lock, then
 * used after it is left.
 */
#include "session/CQORSession.h"

#include "appcore/ILocalCfg.h"
#include "appcore/XLog.h"
#include "clib/CAutoLock.h"
#include "session/CQORSSManager.h"
#include "session/SessionText.h"

#include <cstdlib>
#include <ctime>

namespace qor::mobile {

namespace sm = sessionsm;
using qor::zediv::IJob;
using sessiontext::CopyCut;

namespace {

// The braces zero the whole record, so LoginID and LoginPass start empty; Init later fills LoginID
// from the session name.
CLIENTIDENTITY DefaultIdentity() {
  CLIENTIDENTITY identity{};
  CopyCut(identity.Device, "Client");
  CopyCut(identity.BuildName, "Client.v1");
  identity.ClientType = 37;
  CopyCut(identity.ClientVer, "1.0.0");
  identity.EntryPointID = 1234;
  identity.PersistentFlag = 1;
  identity.EncryptLv = 2;
  identity.WeakAlgoRirm = 1;
  identity.IdealPKIType = 2;
  CopyCut(identity.OEMName, "QOR");
  return identity;
}

INT64 SystemSeconds() { return static_cast<INT64>(time(nullptr)); }

}  // namespace

CQORSession::CQORSession(ISessionManager* pManager, LPCSTR lpszName, IAppCore* pAppCore, Clock clock)
    : m_Identity(DefaultIdentity()), m_pSSManager(pManager), m_pIAppCore(pAppCore),
      m_clock(clock ? std::move(clock) : Clock(SystemSeconds)), m_pNetwork(ISessionNetwork::System()) {
  clibInitCriticalSection(TRUE, &m_csSession);
  clibInitCriticalSection(TRUE, &m_csNotify);
  CopyCut(m_szSessionName, lpszName);
  // With no manager, or an object that is not an IEngine, this stays null. Construction still
  // succeeds, and CreateClient later records Ret_NoClient.
  m_pIEngine = pManager ? dynamic_cast<qor::zediv::IEngine*>(pManager->GetDUZodava()) : nullptr;
  if (auto* pSSManager = dynamic_cast<CQORSSManager*>(pManager))
    m_pManagerHosts = std::make_unique<ManagerHostMemory>(pSSManager);
  // Both times start at creation, so intervals measured before any job or disconnection count from
  // here and not from 1970.
  m_tLastExec = Now();
  m_tLastDisCon = m_tLastExec;
  MLOG_INFO(0, "CQORSession Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pIClient));
}

CQORSession::~CQORSession() {
  {
    CAutoLock lock(&m_csSession);
    for (SESSIONEVENT& event : m_listEvent)
      if (event.pIJob) event.pIJob->Release();
    m_listEvent.clear();
    // Jobs still held for a login that will not come.
    for (IJob* pIJob : m_heldJobs) pIJob->Release();
    m_heldJobs.clear();
  }
  MLOG_INFO(0, "~CQORSession Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pIClient));
  // The pointer that other threads read is cleared before the client is released, so GetTAClient
  // does not hand out a client that is going away.
  m_pTAClient = nullptr;
  if (m_pIClient) m_pIClient->Release();
  m_pIClient = nullptr;
  // The locks go last because the clean-up above still enters the session lock.
  DeleteCriticalSection(&m_csSession);
  DeleteCriticalSection(&m_csNotify);
}

LONG CQORSession::AddRef() { return ++m_nRef; }

// True means the object is gone, so the caller must not touch the session afterwards.
bool CQORSession::Release() {
  if (--m_nRef != 0) return false;
  delete this;
  return true;
}

// Hands the code back so that a handler can record and return it in one statement.
int CQORSession::SetReturn(int nCode) {
  CAutoLock lock(&m_csSession);
  m_nLastRet = nCode;
  return nCode;
}

int CQORSession::GetLastRet() {
  CAutoLock lock(&m_csSession);
  return m_nLastRet;
}

// Answers 0 without an app core or system configuration, so Init then leaves
// m_bSetHostFailStopBalance off.
int CQORSession::SystemCfgInt(LPCSTR lpszKey) {
  ILocalCfg* pICfg = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
  return pICfg ? pICfg->GetInt("Public", lpszKey, -1, false) : 0;
}

SessionMaker CQORSession::Maker() {
  return [](CQORSSManager* pManager, LPCSTR lpszName, IAppCore* pIAppCore) -> IManagedSession* {
    auto* pSession = new CQORSession(pManager, lpszName, pIAppCore);
    // The count starts at 0, so this makes the one reference the maker's caller receives; without
    // it the first AddRef and Release pair would delete the session.
    pSession->AddRef();
    return pSession;
  };
}

// Prefers the adapter built in the constructor for a CQORSSManager; another manager must offer the
// interface itself. The result is null when neither holds.
ISessionHostMemory* CQORSession::HostMemory() {
  if (m_pManagerHosts) return m_pManagerHosts.get();
  return dynamic_cast<ISessionHostMemory*>(m_pSSManager);
}

int CQORSession::ManagerHostMemory::GetBestHost(int nClusterID, int* pnHostID, bool bPreferLast) {
  return m_pManager->GetBestHost(nClusterID, pnHostID, bPreferLast);
}

void CQORSession::ManagerHostMemory::AddBestHost(int nClusterID, int nHostID) {
  m_pManager->AddBestHost(nClusterID, nHostID);
}

// Makes the client once and returns the same one afterwards, so a second Init does not rebuild it
// for another cluster. The cluster text is read as a decimal number: "12" gives 12, and text
// without leading digits gives 0.
qor::zediv::IClient* CQORSession::CreateClient() {
  if (m_pIClient) return m_pIClient;
  qor::zediv::IClient* pIClient = m_pIEngine
      ? m_pIEngine->CreateClient(m_szClassName, static_cast<int>(strtol(m_szClusterID, nullptr, 10)))
      : nullptr;
  if (!pIClient) {
    SetReturn(sm::Ret_NoClient);
    return nullptr;
  }
  m_pIClient = pIClient;
  m_pTAClient = pIClient;
  if (m_cSeparator) m_pIClient->Set("Separator", static_cast<int>(m_cSeparator));
  ApplyIdentity();
  return m_pIClient;
}

// Sends a copy of the identity taken under the lock, so the client is not called while the lock is
// held. Without a client nothing is sent; CreateClient applies the stored identity once there is
// one.
void CQORSession::ApplyIdentity() {
  CLIENTIDENTITY identity;
  {
    CAutoLock lock(&m_csSession);
    identity = m_Identity;
  }
  if (!m_pIClient) return;
  m_pIClient->Set("IdentityInfo", identity.Device, identity.BuildName, identity.ClientType, identity.ClientVer,
                  identity.EntryPointID, identity.PersistentFlag, identity.EncryptLv, identity.WeakAlgoRirm,
                  identity.IdealPKIType, identity.OEMName, identity.LoginID, identity.LoginPass);
}

// Returns 1 on success and 0 when no client can be made. In that case Event_Init is not posted and
// the session stays exit-pending, though the options and the notification target are already
// stored.
int CQORSession::Init(IMsgNotify* pINotify, int nConnOption, LPCSTR lpszClusterID) {
  char szClusterID[32];
  {
    CAutoLock lock(&m_csSession);
    // LoginID has 32 bytes while the session name may fill 48, hence the limit of 31 characters
    // plus the terminator.
    CopyCut(m_Identity.LoginID, m_szSessionName, 31);
    CopyCut(m_szClusterID, lpszClusterID);
    m_mapOption["ClusterID"] = m_szClusterID;
    CopyCut(szClusterID, m_szClusterID);
  }
  const bool bStopBalance = SystemCfgInt("SetHostFailStopBalance") == 1;
  {
    CAutoLock lock(&m_csSession);
    m_bSetHostFailStopBalance = bStopBalance;
  }
  char szHost[32] = {};
  bool bUseBalance = true;
  if (m_pIAppCore && m_pIAppCore->GetDefHost(szClusterID, szHost, sizeof(szHost), &bUseBalance)) {
    // The default host either leaves the choice to balancing or is fixed as HostID, never both.
    if (bUseBalance) {
      SetOpt("UseBalance", 1);
    } else {
      SetOpt("HostID", static_cast<LPCSTR>(szHost));
    }
  }
  {
    CAutoLock lock(&m_csNotify);
    m_pIMsgNotify = pINotify;
  }
  {
    CAutoLock lock(&m_csSession);
    m_nConnOption = nConnOption;
    m_bBackground = (nConnOption & CO_BACKGROUND) != 0;
  }
  // The table must be in place before Event_Init is posted, since dispatch looks up its handler
  // there.
  SetStateTable(sm::SessionStateRows(), sm::kSessionRowCount, sm::State_Idle);
  if (!CreateClient()) return 0;
  PostEvent(sm::Event_Init, nullptr);
  bool bMakeTwin;
  {
    CAutoLock lock(&m_csSession);
    // The flag starts out true and is lowered only here, once Event_Init has been handled.
    m_bExitPending = false;
    bMakeTwin = m_bUseBGBalance && !m_bBackground;
  }
  // A background search asked for before the cluster was known gets its twin now.
  if (bMakeTwin) {
    if (ISession* pITwin = FindTwin()) {
      pITwin->Release();
    } else {
      SetBackgroundBalance(1);
    }
  }
  MLOG_INFO(0, "CQORSession Init Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pIClient));
  return 1;
}

// With bRelease false the session only handles the exit event and stays registered with the
// manager. With true it also leaves the registry, and the object may be deleted before the call
// returns.
void CQORSession::Exit(bool bRelease) {
  MLOG_INFO(0, "CQORSession Exit Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pIClient));
  {
    CAutoLock lock(&m_csNotify);
    m_pIMsgNotify = nullptr;
  }
  if (!bRelease) {
    PostEvent(sm::Event_Exit, nullptr);
    return;
  }
  // The manager may drop the last reference but one while this call still runs.
  AddRef();
  bool bUseJobCache;
  {
    CAutoLock lock(&m_csSession);
    // Both flags change before any queued row runs, so handlers reached from ExecQueuedEvents
    // already see the session as exiting and logged out.
    m_bExitPending = true;
    m_bLogined = false;
    bUseJobCache = m_bUseJobCache;
  }
  if (bUseJobCache) ExecQueuedEvents(sm::State_Logined);
  PostEvent(sm::Event_Exit, nullptr);
  if (m_pSSManager) m_pSSManager->ReleaseSession(this);
  Release();
}

void CQORSession::Connect() {
  MLOG_NOTICE(0, "CQORSession Connect Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pIClient));
  PostEvent(sm::Event_Connect, nullptr);
}

int CQORSession::ReConnect() { return PostEvent(sm::Event_ReConnect, nullptr); }

void CQORSession::CommitLoginSuccess() {
  MLOG_NOTICE(0, "CQORSession CommitLoginSuccess Session=%p,Client=%p", static_cast<void*>(this),
              static_cast<void*>(m_pIClient));
  bool bUseJobCache;
  {
    CAutoLock lock(&m_csSession);
    // Set before the event is posted, so its handler already finds the session logged in.
    m_bLogined = true;
    m_bLoginOnce = true;
  }
  PostEvent(sm::Event_LoginCommit, nullptr);
  {
    CAutoLock lock(&m_csSession);
    bUseJobCache = m_bUseJobCache;
  }
  // Rows held for the logged-in state run only after Event_LoginCommit has been handled, so the
  // commit comes before the waiting jobs.
  if (bUseJobCache) ExecQueuedEvents(sm::State_Logined);
}

void CQORSession::AbortLoginOperator() {
  MLOG_NOTICE(0, "CQORSession AbortLoginOperator Exit Session=%p,Client=%p", static_cast<void*>(this),
              static_cast<void*>(m_pIClient));
  {
    CAutoLock lock(&m_csSession);
    // Only the current login is withdrawn; m_bLoginOnce keeps recording that one succeeded
    // earlier.
    m_bLogined = false;
  }
  PostEvent(sm::Event_LoginAbort, nullptr);
}

void CQORSession::ExitStart() {
  MLOG_NOTICE(0, "CQORSession ExitStart Exit Session=%p,Client=%p", static_cast<void*>(this),
              static_cast<void*>(m_pIClient));
  PostEvent(sm::Event_ExitStart, nullptr);
}

void CQORSession::ExitComplete() {
  MLOG_NOTICE(0, "CQORSession ExitComplete Exit Session=%p,Client=%p", static_cast<void*>(this),
              static_cast<void*>(m_pIClient));
  PostEvent(sm::Event_ExitComplete, nullptr);
}

// The handler runs inside DispatchEvent on the calling thread, so its result is ready on return.
// The lock is taken only afterwards, and an exit requested by the handler raises the pending flag
// once that handler has finished.
int CQORSession::PostEvent(int nEvent, IJob* pIJob) {
  const int nResult = DispatchEvent(nEvent, pIJob);
  CAutoLock lock(&m_csSession);
  if (m_bExitRequested) m_bExitPending = true;
  return nResult;
}

// The table stores handlers as opaque pointers; HandlerOf maps each to a number, and the payload
// is the job given to PostEvent, possibly null. An unknown handler yields Ret_Failed without going
// through SetReturn, so GetLastRet keeps the earlier code.
int CQORSession::CallHandler(LPCVOID pHandler, int nEvent, int nState, LPVOID pPayload) {
  IJob* pIJob = static_cast<IJob*>(pPayload);
  switch (sm::HandlerOf(pHandler)) {
  case sm::Handler_InInit: return InInit(nEvent, nState, pIJob);
  case sm::Handler_DoNothing: return SetReturn(sm::Ret_OK);
  case sm::Handler_GeneralCL: return GeneralCL(nEvent, nState, pIJob);
  case sm::Handler_DisConnect: return DisConnect(nEvent, nState, pIJob);
  case sm::Handler_InNotify: return InNotify(nEvent, nState, pIJob);
  case sm::Handler_InExecute: return InExecute(nEvent, nState, pIJob);
  case sm::Handler_RevcJob: return RevcJob(nEvent, nState, pIJob);
  case sm::Handler_ConnectIn: return ConnectIn(nEvent, nState, pIJob);
  case sm::Handler_ConnCpl: return ConnCpl(nEvent, nState, pIJob);
  case sm::Handler_InLoginSuccess: return InLoginSuccess(nEvent, nState, pIJob);
  case sm::Handler_InExitStart: return InExitStart(nEvent, nState, pIJob);
  case sm::Handler_InExit: return InExit(nEvent, nState, pIJob);
  default: return sm::Ret_Failed;
  }
}

TClibStr CQORSession::GetEthernetIp() {
  // The text is read under the lock, so a change on another thread cannot be seen half written.
  CAutoLock lock(&m_csSession);
  return TClibStr(m_szEthernetIp);
}

TClibStr CQORSession::GetInternetIp() {
  CAutoLock lock(&m_csSession);
  return TClibStr(m_szInternetIp);
}

}  // namespace qor::mobile
