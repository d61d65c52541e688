/*
 * Owns sessions by name and spreads hooks over them. The map holds one reference on each session,
 * and the pointers handed out add none, so a caller who wants to outlive DestroySession or Uninit
 * has to call AddRef. Hooks registered here reach present sessions at once and later ones when
 * CreateSession is asked to add them. Time stands still until a test sets the clock or pumps a
 * second.
 */
#include "testdoubles/FakeSessionManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace qor::mobile::test {

FakeSessionManager::~FakeSessionManager() { Uninit(); }

int FakeSessionManager::SetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  if (lpszKey && strcmp(lpszKey, "SetLogLevel") == 0) logLevel = va_arg(args, int);
  va_end(args);
  return 0;
}

int FakeSessionManager::GetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  if (lpszKey && strcmp(lpszKey, "RSManager") == 0) *va_arg(args, void**) = nullptr;
  va_end(args);
  return 0;
}

int FakeSessionManager::Init(LPCSTR lpszEngineCfg) {
  engineCfg = lpszEngineCfg ? lpszEngineCfg : "";
  return initResult;
}

// Empties the map under the lock and releases outside it. A repeated call, such as the
// destructor's after an explicit one, finds nothing to do. Names are not added to destroyed.
void FakeSessionManager::Uninit() {
  std::map<std::string, FakeSession*> sessions;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sessions.swap(sessions_);
  }
  for (auto& [name, pSession] : sessions) pSession->Release();
}

ISession* FakeSessionManager::CreateSession(LPCSTR lpszName, bool bAddHooks) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = lpszName ? lpszName : "";
  // The lookup inserts a null entry for a new name, which the block below fills. A known name gets
  // its existing session back.
  FakeSession*& pSession = sessions_[name];
  if (!pSession) {
    pSession = new FakeSession(name, this);
    pSession->taClient = sessionTAClient;
  }
  // Also applies to an existing session; hooks it already has are skipped there.
  if (bAddHooks)
    for (IEventHook* pIHook : hooks_) pSession->AddSessionEventHook(pIHook);
  return pSession;
}

void FakeSessionManager::DestroySession(LPCSTR lpszName) {
  FakeSession* pSession = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The name has to be copied: ReleaseSession passes a pointer into the session's own string,
    // which dies with the session.
    const std::string name = lpszName ? lpszName : "";
    auto it = sessions_.find(name);
    if (it == sessions_.end()) return;
    pSession = it->second;
    sessions_.erase(it);
    destroyed.push_back(name);
  }
  // Marks the session first, so a holder of another reference can see that it is closing.
  pSession->Exit(true);
  pSession->Release();
}

void FakeSessionManager::ReleaseSession(ISession* pISession) {
  if (pISession) DestroySession(pISession->GetSessionName());
}

ISession* FakeSessionManager::FindSession(LPCSTR lpszName) { return Session(lpszName ? lpszName : ""); }

FakeSession* FakeSessionManager::Session(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = sessions_.find(name);
  return it == sessions_.end() ? nullptr : it->second;
}

// Answers 0 for null and repeated hooks too, without adding them.
int FakeSessionManager::AddEventHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!pIHook || std::find(hooks_.begin(), hooks_.end(), pIHook) != hooks_.end()) return 0;
  hooks_.push_back(pIHook);
  for (auto& [name, pSession] : sessions_) pSession->AddSessionEventHook(pIHook);
  return 0;
}

int FakeSessionManager::RemoveEventHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& [name, pSession] : sessions_) pSession->RemoveSessionEventHook(pIHook);
  hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), pIHook), hooks_.end());
  return 0;
}

void FakeSessionManager::PumpSecond() {
  // The clock moves first, so hooks and tasks that read the time see the new second.
  ++now_;
  std::vector<FakeSession*> sessions;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& [name, pSession] : sessions_) sessions.push_back(pSession);
  }
  for (FakeSession* pSession : sessions) pSession->Tick();
  for (auto& task : pumpTasks_) task();
}

}  // namespace qor::mobile::test
