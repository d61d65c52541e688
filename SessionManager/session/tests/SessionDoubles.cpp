/*
 * Registers real sessions by name and tears them down in the order their references need. A
 * session enters the map with one reference, which the manager drops when the session leaves it.
 * Before that drop the remaining events are popped, because each may hold a job reference that its
 * taker must release. The teardown runs on a session already out of the map and with the lock
 * free, so a call back into the manager neither blocks on it nor finds the session.
 */
#include "session/tests/SessionDoubles.h"

#include "appcore/CCfgJson.h"

#include <cstdio>

namespace sessiontest {

using qor::mobile::CQORSession;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

ManagerDouble::~ManagerDouble() {
  // PushJobMsg took a reference on each job here, and events left unpopped still hold it.
  for (SESSIONEVENT& event : globalEvents)
    if (event.pIJob) event.pIJob->Release();
  std::map<std::string, CQORSession*> sessions;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    sessions.swap(m_sessions);
  }
  for (auto& [name, pSession] : sessions) {
    SESSIONEVENT event{};
    while (pSession->PopEvent(&event))
      if (event.pIJob) event.pIJob->Release();
    pSession->Release();
  }
}

ISession* ManagerDouble::CreateSession(LPCSTR lpszName, bool bAddHooks) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const std::string name = lpszName ? lpszName : "";
  // For a new name the lookup inserts a null entry, and the reference lets the assignment below
  // fill it.
  CQORSession*& pSession = m_sessions[name];
  if (!pSession) {
    pSession = new CQORSession(this, name.c_str(), m_pCore, m_clock);
    pSession->AddRef();
  }
  // Also runs for a session that already existed, so a second call with bAddHooks hands it the
  // hooks again.
  if (bAddHooks)
    for (qor::mobile::IEventHook* pIHook : m_hooks) pSession->AddSessionEventHook(pIHook);
  return pSession;
}

void ManagerDouble::DestroySession(LPCSTR lpszName) {
  CQORSession* pSession = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto it = m_sessions.find(lpszName ? lpszName : "");
    if (it == m_sessions.end()) return;
    pSession = it->second;
    m_sessions.erase(it);
  }
  pSession->SetOpt("DelIMsgNotify");
  SESSIONEVENT event{};
  while (pSession->PopEvent(&event))
    if (event.pIJob) event.pIJob->Release();
  pSession->Release();
}

void ManagerDouble::ReleaseSession(ISession* pISession) {
  CQORSession* pSession = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Compares addresses without touching pISession, so a pointer that has already left the map is
    // simply not found.
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
      if (it->second != pISession) continue;
      pSession = it->second;
      m_sessions.erase(it);
      break;
    }
  }
  if (!pSession) return;
  pSession->SetOpt("DelIMsgNotify");
  SESSIONEVENT event{};
  while (pSession->PopEvent(&event))
    if (event.pIJob) event.pIJob->Release();
  pSession->Release();
}

ISession* ManagerDouble::FindSession(LPCSTR lpszName) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const auto it = m_sessions.find(lpszName ? lpszName : "");
  return it == m_sessions.end() ? nullptr : it->second;
}

ISession* ManagerDouble::FindSessionByClient(qor::IObject* pIClient) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (auto& [name, pSession] : m_sessions)
    if (pSession->GetTAClient() == pIClient) return pSession;
  return nullptr;
}

// The queued job reference passes to the caller, who must release it; when the queue is empty,
// *pEvent stays as it was.
int ManagerDouble::PopJobMsg(SESSIONEVENT* pEvent) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (globalEvents.empty()) return 0;
  *pEvent = globalEvents.front();
  globalEvents.erase(globalEvents.begin());
  return 1;
}

void ManagerDouble::PushJobMsg(SESSIONEVENT* pEvent) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (pEvent->pIJob) pEvent->pIJob->Set("AddRef");
  globalEvents.push_back(*pEvent);
}

// Sessions already in the map get the hook at once, even those made without bAddHooks; later ones
// get it only through CreateSession with bAddHooks.
int ManagerDouble::AddEventHook(qor::mobile::IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_hooks.push_back(pIHook);
  for (auto& [name, pSession] : m_sessions) pSession->AddSessionEventHook(pIHook);
  return 0;
}

int ManagerDouble::GetBestHost(int, int* pnHostID, bool bPreferLast) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  bestHostAsks.push_back(bPreferLast);
  // With result 0 the caller's host stays untouched; with result 2 and host 9, 2 is returned and 9
  // written.
  if (bestHostResult != 0 && pnHostID) *pnHostID = bestHost;
  return bestHostResult;
}

void ManagerDouble::AddBestHost(int nClusterID, int nHostID) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  bestHostsAdded.emplace_back(nClusterID, nHostID);
}

CQORSession* ManagerDouble::Session(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const auto it = m_sessions.find(name);
  return it == m_sessions.end() ? nullptr : it->second;
}

CoreDouble::CoreDouble() : m_pSystemCfg(std::make_unique<CCfgJson>(3, "", false, true)) {}

CoreDouble::~CoreDouble() = default;

qor::mobile::ILocalCfg* CoreDouble::GetSystemCfg() { return m_pSystemCfg.get(); }

void CoreDouble::SetSystemValue(LPCSTR lpszKey, int nValue) {
  m_pSystemCfg->SetInt("Public", lpszKey, nValue, -1, false);
}

void CoreDouble::SetDefHost(LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance) {
  // Only a clearing call, with no host but balancing on, has an effect. It drops the one default
  // host, whichever cluster was named.
  if ((!lpszHostID || !*lpszHostID) && bUseBalance) {
    defHostClears.emplace_back(lpszClusterID ? lpszClusterID : "");
    defHost.clear();
  }
}

bool CoreDouble::GetDefHost(LPCSTR, LPSTR lpszHost, int nSize, bool* pbUseBalance) {
  if (defHost.empty()) return false;
  snprintf(lpszHost, static_cast<size_t>(nSize), "%s", defHost.c_str());
  if (pbUseBalance) *pbUseBalance = defHostBalance;
  return true;
}

}  // namespace sessiontest
