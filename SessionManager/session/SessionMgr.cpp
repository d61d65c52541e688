/*
 * Owns the process's single SessionMgr and carries each session entry from AddSession to its
 * ordered teardown. A static slot keeps the dependencies until Instance builds the holder from
 * them, and Shutdown takes the holder out and destroys it. Closing goes through CloseSession,
 * whether for one type or from the destructor, so the order of exit, pause, client removal and
 * deletion is the same in both cases. m_lock covers the session map and the internet address but
 * not the cache map, which relies on being used from one thread.
 */
#include "session/SessionMgr.h"

#include "session/CQORSSManager.h"
#include "session/CQORSession.h"
#include "session/LinuxAppInfoHost.h"
#include "foundation/MainLoop.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

struct SessionMgrSlot {
  std::mutex lock;
  SessionMgr::Deps deps;
  std::unique_ptr<SessionMgr> holder;
};

SessionMgrSlot& HolderSlot() {
  static SessionMgrSlot slot;
  return slot;
}

std::unique_ptr<IAppInfoHost> HostOrDefault(std::unique_ptr<IAppInfoHost> host) {
  return host ? std::move(host) : std::make_unique<LinuxAppInfoHost>();
}

MainThreadPoster PosterOrDefault(MainThreadPoster poster) {
  if (poster) return poster;
  // The main loop is looked up at each post, not when the poster is made. While there is no main
  // loop, the call is dropped.
  return [](std::function<void()> call) {
    if (platform::MainLoop* pLoop = platform::MainLoop::main()) pLoop->post(std::move(call));
  };
}

std::function<void()> PauseOrDefault(std::function<void()> pause) {
  if (pause) return pause;
  return [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
}

CAppCore::SessionManagerMaker MakerOrDefault(CAppCore::SessionManagerMaker maker) {
  return maker ? std::move(maker) : CQORSSManager::Maker(qor::mobile::CQORSession::Maker());
}

}  // namespace

// Members are built in the order the class declares them. m_AppInfo receives the raw host pointer
// and the poster, so m_pHost and m_poster must stay declared before it.
SessionMgr::SessionMgr(Deps deps)
    : m_pHost(HostOrDefault(std::move(deps.host))), m_poster(PosterOrDefault(std::move(deps.poster))),
      m_closePause(PauseOrDefault(std::move(deps.closePause))), m_AppInfo(this, m_pHost.get(), m_poster),
      m_AppCore(MakerOrDefault(std::move(deps.makeSessionManager))) {}

SessionMgr::~SessionMgr() {
  // Must come first, since CloseSession still needs the core, the pause and the cache map.
  CloseAllSessions();
  m_mapCache.clear();
  m_arrScntr.clear();
  // The core ends before the application information it was given.
  m_AppCore.Uninit();
}

void SessionMgr::SetUp(Deps deps) {
  SessionMgrSlot& slot = HolderSlot();
  std::lock_guard<std::mutex> guard(slot.lock);
  slot.deps = std::move(deps);
}

SessionMgr& SessionMgr::Instance() {
  SessionMgrSlot& slot = HolderSlot();
  std::lock_guard<std::mutex> guard(slot.lock);
  // Built under the slot lock, so two first callers share one holder, and nothing in the
  // constructor may call Instance. The dependencies are moved out here, so a holder made after
  // Shutdown needs a new SetUp to get chosen ones.
  if (!slot.holder) slot.holder = std::make_unique<SessionMgr>(std::move(slot.deps));
  return *slot.holder;
}

void SessionMgr::Shutdown() {
  std::unique_ptr<SessionMgr> holder;
  {
    SessionMgrSlot& slot = HolderSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    holder = std::move(slot.holder);
  }
  // Destroyed after the slot lock is released, because closing sessions takes time and may run
  // code that needs that lock.
  holder.reset();
}

void SessionMgr::AddSession(int nSessionType, SessionEntry entry) {
  std::lock_guard<std::mutex> guard(m_lock);
  // An entry already stored under this type is overwritten and its notify object deleted without
  // an Exit, so close the type first.
  m_mapSessions[nSessionType] = std::move(entry);
}

SessionMgr::SessionEntry* SessionMgr::FindSessionEntry(int nSessionType) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_mapSessions.find(nSessionType);
  // The pointer is used after the lock is released. Adding other types does not move a map entry,
  // but closing this type ends it.
  return it == m_mapSessions.end() ? nullptr : &it->second;
}

int SessionMgr::CloseSession(int nSessionType) {
  SessionEntry entry;
  {
    // Out of the map before the exit, so that no other thread reaches the session while it
    // goes.
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_mapSessions.find(nSessionType);
    if (it == m_mapSessions.end()) return 0;
    entry = std::move(it->second);
    m_mapSessions.erase(it);
  }
  qor::mobile::ISession* pISession = entry.pISession;
  // Read before the exit: the session may be gone once it has left the registry.
  const std::string strName = pISession && pISession->GetSessionName() ? pISession->GetSessionName() : "";
  if (pISession) pISession->Exit(true);
  // Runs without m_lock, so GetInternetIp on other threads is not held up by the pause.
  m_closePause();
  if (!strName.empty()) m_AppCore.RemoveMBClient(strName.c_str());
  entry.pNotify.reset();
  m_mapCache.erase(nSessionType);
  return 1;
}

void SessionMgr::CloseAllSessions() {
  for (;;) {
    int nType = 0;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_mapSessions.empty()) return;
      nType = m_mapSessions.begin()->first;
    }
    // CloseSession takes m_lock itself, and the mutex is not recursive, so the lock above covers
    // only the choice of type. Open types 5 and 2 close as 2, then 5.
    CloseSession(nType);
  }
}

std::string SessionMgr::GetInternetIp(int nSessionType) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_mapSessions.find(nSessionType);
  if (it != m_mapSessions.end() && it->second.pISession) {
    // Called under m_lock: CloseSession needs the same lock to take the entry out, so Exit cannot
    // begin during this call.
    const TClibStr strIp = it->second.pISession->GetInternetIp();
    if (!strIp.IsEmpty()) return strIp.GetString();
  }
  return m_strInternetIp;
}

void SessionMgr::SetInternetIp(std::string strIp) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_strInternetIp = std::move(strIp);
}

void SessionMgr::SetCacheObject(int nSessionType, std::unique_ptr<CacheObject> pObject) {
  m_mapCache[nSessionType] = std::move(pObject);
}

SessionMgr::CacheObject* SessionMgr::GetCacheObject(int nSessionType) {
  auto it = m_mapCache.find(nSessionType);
  return it == m_mapCache.end() ? nullptr : it->second.get();
}

std::vector<int> SessionMgr::OpenSessionTypes() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<int> types;
  for (const auto& [nType, entry] : m_mapSessions) types.push_back(nType);
  return types;
}
