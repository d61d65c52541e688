/*
 * Owns the job engine and the registry of sessions, and brings finished jobs from the one to the
 * other. Init starts the engine and registers JobNotify; each notification takes a job from the
 * default queue, finds the session by the job's client and passes the job on. The registry
 * consists of maps by name, by session and by address, plus a cache by client, all guarded by the
 * recursive m_csLock and changed together. Uninit ends the sessions first, then empties the
 * registry, and shuts the engine down last.
 */
#include "session/CQORSSManager.h"

#include "session/IJobPtr.h"
#include "appcore/XLog.h"
#include "zediv/CDUZodava.h"
#include "zediv/JobErrors.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <utility>

using qor::mobile::IEventHook;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr int kLangCacheSize = 10240;
constexpr int kInitNoEngine = 10;
constexpr int kInitNoStart = 11;

bool SameKey(LPCSTR lpszKey, const char* lpszName) { return lpszKey && std::strcmp(lpszKey, lpszName) == 0; }

// The engine closed the job's link because this program asked it to (a session's exit or
// disconnect): the jobs still waiting on it and the link's closing notice end with this, and
// none of them failed.
bool ClosedOnRequest(int nErrType, int nErrCode) {
  // The engine's constants are unsigned, so the signed values read from the job are converted
  // before comparing.
  return static_cast<DWORD>(nErrType) == qor::zediv::joberr::kTypeFramework &&
      static_cast<DWORD>(nErrCode) == qor::zediv::joberr::kCodeClosed;
}

}  // namespace

CQORSSManager::CQORSSManager(qor::mobile::IAppCore* pIAppCore, SessionMaker makeSession, EngineMaker makeEngine,
                             Clock clock)
    : m_pIAppCore(pIAppCore), m_makeSession(std::move(makeSession)),
      m_makeEngine(makeEngine ? std::move(makeEngine) : DefaultEngineMaker()), m_clock(std::move(clock)) {}

// Takes the same closing steps as Uninit, but without asking sessions to exit. Each step does
// nothing when already done, so destroying the manager after Uninit is fine.
CQORSSManager::~CQORSSManager() {
  ClearRegistry();
  ShutdownEngine();
  LeaveLanguageTable();
}

void CQORSSManager::LeaveLanguageTable() {
  // Only while it is still ours: the process-wide table must never point at a manager that
  // is gone, nor lose a table someone else made current since.
  if (CMLangMngr::GetCurrent() == &m_LangMngr) CMLangMngr::SetCurrent(nullptr, nullptr, nullptr, kLangCacheSize);
}

CQORSSManager::EngineMaker CQORSSManager::DefaultEngineMaker() {
  return [](LPCSTR lpszCfg, int nLength, LPCSTR lpszHomeDir) -> qor::zediv::IEngine* {
    return qor::zediv::CDUZodava::CreateInstance(lpszCfg, nLength, lpszHomeDir, "");
  };
}

// The returned maker copies its captured functions on each call instead of moving them, so it can
// make more than one manager.
CAppCore::SessionManagerMaker CQORSSManager::Maker(SessionMaker makeSession, EngineMaker makeEngine, Clock clock) {
  return [makeSession = std::move(makeSession), makeEngine = std::move(makeEngine),
          clock = std::move(clock)](qor::mobile::IAppCore* pIAppCore) {
    return std::make_unique<CQORSSManager>(pIAppCore, makeSession, makeEngine, clock);
  };
}

INT64 CQORSSManager::Now() const { return m_clock ? m_clock() : static_cast<INT64>(std::time(nullptr)); }

// The key decides which types are read from the variable arguments, so the caller must pass
// exactly those; here an int. Without an engine the level is dropped. An unknown key is ignored,
// and the answer is 0 either way.
int CQORSSManager::SetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  if (SameKey(lpszKey, "SetLogLevel")) {
    const int nLevel = va_arg(args, int);
    if (m_pIEngine) m_pIEngine->Set("LogLv", nLevel);
  }
  va_end(args);
  return 0;
}

int CQORSSManager::GetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  if (SameKey(lpszKey, "RSManager")) {
    void** ppManager = va_arg(args, void**);
    if (m_pIEngine && ppManager) m_pIEngine->Get("RSManager", ppManager);
  } else if (SameKey(lpszKey, "GetBestHost")) {
    // The arguments are read in the order they were passed: the cluster first, then the place for
    // the host. That place is set to 0 before the search.
    const int nClusterID = va_arg(args, int);
    int* pnHostID = va_arg(args, int*);
    if (pnHostID) {
      *pnHostID = 0;
      GetBestHost(nClusterID, pnHostID, true);
    }
  }
  va_end(args);
  return 0;
}

// Returns 0 when the engine and both queues are ready, 10 when no engine could be made and 11 when
// it did not start or a queue was missing. Failures are also kept in m_nLastError. Null
// configuration or home path is passed on as an empty text.
int CQORSSManager::Init(LPCSTR lpszEngineCfg) {
  CMLangMngr::SetCurrent(&m_LangMngr, nullptr, "tcapi", kLangCacheSize);
  const LPCSTR lpszCfg = lpszEngineCfg ? lpszEngineCfg : "";
  const LPCSTR lpszHome = m_pIAppCore && m_pIAppCore->GetHomePath() ? m_pIAppCore->GetHomePath() : "";
  m_pIEngine = m_makeEngine ? m_makeEngine(lpszCfg, static_cast<int>(std::strlen(lpszCfg)), lpszHome) : nullptr;
  if (!m_pIEngine) {
    m_nLastError = kInitNoEngine;
    return kInitNoEngine;
  }
  char szError[128] = {};
  if (m_pIEngine->StartupEx(szError, static_cast<int>(sizeof(szError)))) {
    // From here on the engine may call back. OnJobNotify returns at once while m_pIJobQueue is
    // still null.
    m_pIEngine->Set("JobNotify", &CQORSSManager::JobNotify, static_cast<void*>(this));
    // The default queue comes without a reference: it is the engine's, never released here.
    m_pIJobQueue = m_pIEngine->QueryJobQueue(nullptr);
    if (m_pIJobQueue.load()) {
      m_pISyncQueue = m_pIEngine->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
      if (m_pISyncQueue) {
        LoadBestHosts();
        return 0;
      }
      m_pIJobQueue = nullptr;
    }
  }
  // Reached after any failure past the engine's creation, so a half-started engine is released too
  // and m_pIEngine is null again.
  ShutdownEngine();
  m_nLastError = kInitNoStart;
  return kInitNoStart;
}

// The default queue pointer is cleared first, so that a notification arriving from now on finds no
// queue. The sync queue was created by Init and is released here, before the engine itself. Does
// nothing without an engine, so it may be called repeatedly.
void CQORSSManager::ShutdownEngine() {
  if (!m_pIEngine) return;
  // The queues live in the engine; their pointers must not outlive it.
  m_pIJobQueue = nullptr;
  if (m_pISyncQueue) {
    m_pISyncQueue->Release();
    m_pISyncQueue = nullptr;
  }
  m_pIEngine->ShutdownEx(5);
  m_pIEngine->ClearupEx();
  m_pIEngine->Release();
  m_pIEngine = nullptr;
}

void CQORSSManager::Uninit() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    std::vector<TReferPtr<IManagedSession>> sessions;
    // FindIf serves as a loop over the whole map: the callback answers false to go on to the next
    // entry. The sessions are copied out first because Exit may call back into this manager on the
    // same thread, which the recursive lock lets through, and change the map.
    m_mapName2Session.FindIf([&sessions](const TClibStr&, TReferPtr<IManagedSession>& session) {
      sessions.push_back(session);
      return false;
    });
    for (auto& session : sessions)
      if (session->GetState() != kSessionStateExiting) session->Exit(false);
    // A second pass, so that the hooks are still in place on every session while the sessions are
    // being told to exit.
    for (auto& session : sessions) session->RemoveAllSessionEventHooks();
  }
  ClearRegistry();
  // Runs without m_csLock, which an engine thread inside OnJobNotify may need to finish. With the
  // registry empty, a late job finds no session.
  ShutdownEngine();
  LeaveLanguageTable();
}

void CQORSSManager::ClearRegistry() {
  std::vector<TReferPtr<IManagedSession>> sessions;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    SESSIONEVENT event{};
    // Each queued message holds the job reference taken by PushJobMsg, which has to be given back
    // here.
    while (!m_lstJobMsg.IsEmpty() && m_lstJobMsg.RemoveHead(&event))
      if (event.pIJob) event.pIJob->Release();
    // The extra references keep RemoveAll from destroying a session while the lock is held.
    m_mapName2Session.FindIf([&sessions](const TClibStr&, TReferPtr<IManagedSession>& session) {
      sessions.push_back(session);
      return false;
    });
    m_mapName2Session.RemoveAll();
    m_mapSession2Name.RemoveAll();
    m_mapPtr2Name.RemoveAll();
    m_mapClient2Session.RemoveAll();
  }
  // The last references go here, outside the lock: a session's end may call back in.
  sessions.clear();
}

// Turns an address from outside into a registered session, or null. The pointer is only compared,
// not followed, so one that was already released does no harm. The result carries no reference:
// the caller holds the lock or takes its own.
IManagedSession* CQORSSManager::AsManaged(ISession* pISession) {
  if (!pISession) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  void* pKey = static_cast<void*>(pISession);
  auto* pAssoc = m_mapSession2Name.FindIf([pKey](const TReferPtr<IManagedSession>& session, const TClibStr&) {
    // Both sides are converted to ISession before becoming void pointers, since the address of a
    // base part can differ from that of the whole object.
    return static_cast<void*>(static_cast<ISession*>(session.Get())) == pKey;
  });
  return pAssoc ? pAssoc->key.Get() : nullptr;
}

// Answers the session already registered under the name, or makes and registers a new one. A null
// name counts as an empty one. The returned pointer carries no reference for the caller; the
// registry keeps the session alive until DestroySession, ReleaseSession or Uninit.
ISession* CQORSSManager::CreateSession(LPCSTR lpszName, bool bAddHooks) {
  const TClibStr strName(lpszName ? lpszName : "");
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  TReferPtr<IManagedSession> session;
  if (TReferPtr<IManagedSession>* pFound = m_mapName2Session.FindValue(strName)) session = *pFound;
  if (!session) {
    IManagedSession* pNew = m_makeSession ? m_makeSession(this, strName, m_pIAppCore) : nullptr;
    if (!pNew) {
      MLOG_ERR(-1, "CreateSession Failed SessionName=%s", strName.GetString());
      return nullptr;
    }
    session = pNew;
    pNew->Release();  // the creator's reference: the registry holds its own from here
    void* pKey = static_cast<void*>(static_cast<ISession*>(pNew));
    // All three maps must know the session or none. If one insertion fails, the entries are taken
    // back and the local pointer drops its reference on return.
    if (!m_mapName2Session.SetAt(strName, session) || !m_mapSession2Name.SetAt(session, strName) ||
        !m_mapPtr2Name.SetAt(pKey, strName)) {
      m_mapName2Session.RemoveKey(strName);
      m_mapSession2Name.RemoveKey(session);
      m_mapPtr2Name.RemoveKey(pKey);
      MLOG_ERR(-1, "CreateSession Failed SessionName=%s", strName.GetString());
      return nullptr;
    }
  }
  if (bAddHooks)
    for (int i = 0; i < m_arrEventHook.GetSize(); ++i) session->AddSessionEventHook(m_arrEventHook[i]);
  MLOG_WARN(0, "CreateSession Session=%p,SessionName=%s; Client=%p", static_cast<void*>(session.Get()),
            strName.GetString(), static_cast<void*>(session->GetTAClient()));
  return session.Get();
}

void CQORSSManager::DestroySession(LPCSTR lpszName) {
  const TClibStr strName(lpszName ? lpszName : "");
  MLOG_WARN(0, "DestroySession SessionName=%s", strName.GetString());
  // This reference keeps the session alive after the maps have let go of it, through Exit and the
  // emptying of its events below.
  TReferPtr<IManagedSession> session;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csLock);
    if (TReferPtr<IManagedSession>* pFound = m_mapName2Session.FindValue(strName)) session = *pFound;
    if (!session) return;
    // Taken out of the maps before Exit, so a callback during the exit can no longer find the
    // session by name or client.
    m_mapName2Session.RemoveKey(strName);
    m_mapSession2Name.RemoveKey(session);
    m_mapPtr2Name.RemoveKey(static_cast<void*>(static_cast<ISession*>(session.Get())));
    ForgetClientsOf(session.Get());
    session->SetOpt("DelIMsgNotify");
    if (session->GetState() != kSessionStateExiting) session->Exit(true);
  }
  SESSIONEVENT event{};
  // Events left in the session each bring a job reference that nobody else will release. This runs
  // after m_csLock has been given up.
  while (session->PopEvent(&event))
    if (event.pIJob) event.pIJob->Release();
  MLOG_NOTICE(0, "DestroySession Session=%p,SessionName=%s; Client=%p", static_cast<void*>(session.Get()),
              strName.GetString(), static_cast<void*>(session->GetTAClient()));
}

// Only removes the session from the registry and takes off its notifier; unlike DestroySession it
// neither calls Exit nor empties the events. An unknown or null pointer is ignored.
void CQORSSManager::ReleaseSession(ISession* pISession) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  TReferPtr<IManagedSession> session = AsManaged(pISession);
  if (!session) return;
  const TClibStr* pName = m_mapSession2Name.FindValue(session);
  // A copy, because removing the entry below would take away the text that pName points to.
  const TClibStr strName = pName ? *pName : TClibStr(session->GetSessionName());
  // Only this session's entry: a newer session may carry the name by now.
  TReferPtr<IManagedSession>* pByName = m_mapName2Session.FindValue(strName);
  if (pByName && pByName->Get() == session.Get()) m_mapName2Session.RemoveKey(strName);
  m_mapSession2Name.RemoveKey(session);
  m_mapPtr2Name.RemoveKey(static_cast<void*>(static_cast<ISession*>(session.Get())));
  ForgetClientsOf(session.Get());
  session->SetOpt("DelIMsgNotify");
}

ISession* CQORSSManager::FindSession(LPCSTR lpszName) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  TReferPtr<IManagedSession>* pFound = m_mapName2Session.FindValue(TClibStr(lpszName ? lpszName : ""));
  return pFound ? pFound->Get() : nullptr;
}

// The counted pointer ends with this call, so the caller gets a plain pointer that is valid only
// while something else holds the session.
ISession* CQORSSManager::FindSessionByClient(qor::IObject* pIClient) { return FindManagedByClient(pIClient).Get(); }

// Tries the cache first, then searches the sessions one by one and caches the hit. Returns a
// counted pointer, so the session stays alive for the caller even if another thread destroys it
// meanwhile.
TReferPtr<IManagedSession> CQORSSManager::FindManagedByClient(qor::IObject* pIClient) {
  if (!pIClient) return {};
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  void* pKey = static_cast<void*>(pIClient);
  if (IManagedSession** ppCached = m_mapClient2Session.FindValue(pKey)) {
    // A session may have changed its client since the entry was made, so a hit counts only if the
    // session still names this client. Otherwise the search below decides.
    if ((*ppCached)->GetTAClient() == pIClient) return *ppCached;
  }
  auto* pAssoc = m_mapSession2Name.FindIf([pIClient](const TReferPtr<IManagedSession>& session, const TClibStr&) {
    return session->GetTAClient() == pIClient;
  });
  if (!pAssoc) return {};
  // One entry per session: a session that made a new client drops its old one here.
  IManagedSession* pSession = pAssoc->key.Get();
  ForgetClientsOf(pSession);
  // The cache holds a plain pointer without a reference. Whatever takes a session out of the
  // registry must therefore clear its entries as well, as DestroySession, ReleaseSession and
  // ClearRegistry do.
  m_mapClient2Session.SetAt(pKey, pSession);
  return pAssoc->key;
}

void CQORSSManager::ForgetClientsOf(IManagedSession* pSession) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  // The search starts again after each removal, since the entry just found no longer exists then.
  // For the same reason its key is copied before RemoveKey.
  for (;;) {
    auto* pAssoc =
        m_mapClient2Session.FindIf([pSession](void* const&, IManagedSession*& pCached) { return pCached == pSession; });
    if (!pAssoc) return;
    void* const pClient = pAssoc->key;
    m_mapClient2Session.RemoveKey(pClient);
  }
}

int CQORSSManager::GetSessionCount() {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return m_mapName2Session.GetCount();
}

// The queue holds its own reference to the job, taken before the event is added and given back if
// adding fails. PopJobMsg passes that reference on with the event.
void CQORSSManager::PushJobMsg(SESSIONEVENT* pEvent) {
  if (!pEvent) return;
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (pEvent->pIJob) pEvent->pIJob->Set("AddRef");
  if (!m_lstJobMsg.AddTail(*pEvent) && pEvent->pIJob) pEvent->pIJob->Release();
}

int CQORSSManager::PopJobMsg(SESSIONEVENT* pEvent) {
  if (!pEvent) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (m_lstJobMsg.IsEmpty() || !m_lstJobMsg.RemoveHead(pEvent)) return 0;
  // The session may have left the registry while its event was waiting, so its address is only
  // looked up and not followed. 1 means that it is still registered.
  return m_mapPtr2Name.FindValue(static_cast<void*>(pEvent->pISession)) ? 1 : 0;
}

// The hook goes into the list that CreateSession hands to later sessions, and to each session
// registered now. Null or a hook already listed changes nothing. The list stores the plain
// pointer, so the hook must be removed before it is destroyed.
int CQORSSManager::AddEventHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  if (!pIHook || m_arrEventHook.Find(pIHook) >= 0) return 0;
  if (m_arrEventHook.Add(pIHook) < 0) return 0;
  m_mapName2Session.FindIf([pIHook](const TClibStr&, TReferPtr<IManagedSession>& session) {
    session->AddSessionEventHook(pIHook);
    return false;
  });
  return 0;
}

// The sessions are asked to drop the hook even if it is not in the list.
int CQORSSManager::RemoveEventHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  m_mapName2Session.FindIf([pIHook](const TClibStr&, TReferPtr<IManagedSession>& session) {
    session->RemoveSessionEventHook(pIHook);
    return false;
  });
  const int nIndex = m_arrEventHook.Find(pIHook);
  if (nIndex >= 0) m_arrEventHook.RemoveAt(nIndex);
  return 0;
}

// A static function, since the engine stores a function and a user pointer. Init passes the
// manager itself as that pointer, so the cast back is to the same type.
void CQORSSManager::JobNotify(void* pUser) {
  if (pUser) static_cast<CQORSSManager*>(pUser)->OnJobNotify();
}

// Handles one finished job per notification. Errors are only logged here; the job goes to its
// session whether it failed or not, and a job whose client belongs to no session is dropped.
void CQORSSManager::OnJobNotify() {
  try {
    // Loaded once into a local, so that ShutdownEngine clearing the member cannot turn it null
    // between the check and the use.
    qor::zediv::IJobQueue* pQueue = m_pIJobQueue.load();
    if (!pQueue) return;
    int nError = 0;
    qor::mobile::IJobPtr job(pQueue->GetQueuedCompletionIJob(1, &nError));
    MLOG_INFO(0, "MSG pIJob =%p,dwLastError=%d", static_cast<void*>(job.Get()), nError);
    if (!job) return;
    void* pClient = nullptr;
    char szClass[64] = {};
    job->Get("Client", &pClient);
    job->Get("ObjClsName", szClass, static_cast<int>(sizeof(szClass)));
    // The client pointer serves only as a key to compare. The counted session pointer protects the
    // call at the end from a DestroySession on another thread.
    const TReferPtr<IManagedSession> session = FindManagedByClient(static_cast<qor::IObject*>(pClient));
    // Jobs of this class are left out of this log line only; they are delivered like the others.
    if (std::strcmp(szClass, "CTAJob_Time") != 0)
      MLOG_INFO(0, "MSG QORSession=%p;Client=%p;ObjClsName=%s", static_cast<void*>(session.Get()), pClient, szClass);
    int nErrType = 0;
    int nErrCode = 0;
    job->Get("ErrType", &nErrType);
    job->Get("ErrCode", &nErrCode);
    if (nErrType != 0 || nErrCode != 0) {
      char szErrInfo[512] = {};
      job->Get("ErrInfo", szErrInfo, static_cast<int>(sizeof(szErrInfo)));
      // A close that was asked for is logged as a notice, so that ending a session does not fill
      // the log with errors.
      if (ClosedOnRequest(nErrType, nErrCode)) {
        MLOG_NOTICE(nErrType,
                    "JobClosed QORSession=%p;Client=%p;pIJob=%p;ObjClsName=%s,ErrType=%d,ErrCode=%d,ErrInfo=%s",
                    static_cast<void*>(session.Get()), pClient, static_cast<void*>(job.Get()), szClass, nErrType,
                    nErrCode, szErrInfo);
      } else {
        MLOG_ERR(nErrType, "JobError QORSession=%p;Client=%p;pIJob=%p;ObjClsName=%s,ErrType=%d,ErrCode=%d,ErrInfo=%s",
                 static_cast<void*>(session.Get()), pClient, static_cast<void*>(job.Get()), szClass, nErrType, nErrCode,
                 szErrInfo);
      }
    }
    // Called without m_csLock, which FindManagedByClient gave up on return, so a session busy with
    // a job does not block the registry for other threads.
    if (session) session->OnJobNotify(job.Get());
  } catch (...) {
    // The engine's thread must not see it; the job and the session go with their holders.
  }
}
