/*
 * Plays a session by routing jobs through hooks and recording what became of them. An outgoing job
 * enters at Execute and ends in stopped or executed, or in neither when executeResult is set; an
 * incoming event enters at RecvJob and ends consumed by a hook or in the queue that PopEvent
 * drains. Each record takes its own job reference through Hold, and the destructor gives them
 * back. Hook callbacks run on a snapshot of the hook list with the session's mutex free.
 */
#include "testdoubles/FakeSession.h"

#include "testdoubles/FakeSessionManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qor::mobile::test {

FakeSession::FakeSession(std::string name, FakeSessionManager* pManager)
    : name_(std::move(name)), pManager_(pManager) {}

// Events already popped are gone from queued, so their references are not dropped here.
FakeSession::~FakeSession() {
  for (auto* list : {&created, &executed, &stopped})
    for (FakeJob* pJob : *list) pJob->Release();
  for (auto* events : {&received, &queued})
    for (SESSIONEVENT& event : *events)
      if (event.pIJob) event.pIJob->Release();
}

// Adds a reference for a record and leaves the caller's own untouched. The unchecked cast requires
// every job that passes through the session to be a FakeJob; null passes through as null.
FakeJob* FakeSession::Hold(qor::zediv::IJob* pIJob) {
  auto* pJob = static_cast<FakeJob*>(pIJob);
  if (pJob) pJob->Set("AddRef");
  return pJob;
}

// Answers 0 only for "UseBalance" and "HostID". Other keys are still recorded, in setOpts, but
// answer 1.
int FakeSession::SetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  int nResult = 1;
  if (lpszKey && strcmp(lpszKey, "UseBalance") == 0) {
    options.push_back(std::string("UseBalance=") + std::to_string(va_arg(args, int)));
    nResult = 0;
  } else if (lpszKey && strcmp(lpszKey, "HostID") == 0) {
    const LPCSTR lpszHost = va_arg(args, LPCSTR);
    options.push_back(std::string("HostID=") + (lpszHost ? lpszHost : ""));
    nResult = 0;
  } else if (lpszKey) {
    setOpts.push_back(OptionRecord(lpszKey, args));
  }
  va_end(args);
  return nResult;
}

std::string FakeSession::OptionRecord(const std::string& key, va_list args) {
  // The list is captured by reference so that each call goes on where the previous one stopped.
  auto text = [&args] {
    const LPCSTR lpsz = va_arg(args, LPCSTR);
    return std::string(lpsz ? lpsz : "");
  };
  auto number = [&args] { return std::to_string(va_arg(args, int)); };
  static const std::vector<std::string> kTexts = {"OpenJobName", "ClassName", "ClusterID", "SessionName"};
  static const std::vector<std::string> kNumbers = {"LazyTimeOut",     "UseJobCache",  "PushQueueTag", "JobTimeOut",
                                                    "MaxTimeOutTimes", "UseBGBalance", "ConnOption"};
  if (std::find(kTexts.begin(), kTexts.end(), key) != kTexts.end()) return key + "=" + text();
  if (std::find(kNumbers.begin(), kNumbers.end(), key) != kNumbers.end()) return key + "=" + number();
  // The argument types of an unlisted key are unknown, so none are read; reading with a wrong type
  // would be undefined.
  if (key != "ClientInfo") return key;
  // One read per statement fixes the order of the nine arguments. Joined into a single expression,
  // the reads could be evaluated in another order and mix up the values.
  std::string values = text();  // device
  values += "|" + text();  // build name
  values += "|" + number();  // client type
  values += "|" + text();  // client version
  values += "|" + number();  // ideal key type
  values += "|" + text();  // OEM name
  values += "|" + text();  // login id
  values += "|" + text();  // login password
  values += "|" + number();  // encryption level
  return key + "=" + values;
}

int FakeSession::GetOpt(LPCSTR lpszKey, ...) {
  va_list args;
  va_start(args, lpszKey);
  int nResult = 1;
  if (lpszKey && strcmp(lpszKey, "ServerNow") == 0) {
    const LPSTR lpszOut = va_arg(args, LPSTR);
    const INT64 nNow = pManager_ ? pManager_->Now() : 0;
    const INT64 nServer = nNow + serverTimeDiff;
    // Writes the manager's clock plus the offset as decimal text, so 1700000000 with an offset of
    // 5 gives "1700000005". If the sum is 0, the plain clock is written. The caller's buffer needs
    // room for 32 bytes, as no size is passed.
    if (lpszOut) std::snprintf(lpszOut, 32, "%lld", static_cast<long long>(nServer != 0 ? nServer : nNow));
    nResult = 0;
  } else if (lpszKey && strcmp(lpszKey, "ClusterID") == 0) {
    const LPSTR lpszOut = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    if (lpszOut && nSize > 0) std::snprintf(lpszOut, static_cast<size_t>(nSize), "%s", clusterID.c_str());
    nResult = 0;
  }
  va_end(args);
  return nResult;
}

LONG FakeSession::AddRef() { return ++refs_; }

// True tells the caller that this call deleted the session, so the pointer must not be used again.
bool FakeSession::Release() {
  if (--refs_ != 0) return false;
  delete this;
  return true;
}

int FakeSession::Init(IMsgNotify* pINotify, int nConnOption, LPCSTR lpszClusterID) {
  notify = pINotify;
  inits.push_back(std::to_string(nConnOption) + "," + (lpszClusterID ? lpszClusterID : ""));
  return 1;
}

// Only raises the flag; references, hooks and jobs stay as they are until the last Release.
void FakeSession::Exit(bool) { exitPending = true; }

// The flags are set before the hooks run, so a hook that asks IsLogined gets true.
// AbortLoginOperator later clears logined but leaves loginOnce set.
void FakeSession::CommitLoginSuccess() {
  logined = true;
  loginOnce = true;
  for (IEventHook* pIHook : Hooks()) pIHook->OnSessionLoginSuccess(this);
}

ISessionManager* FakeSession::GetSessionManager() { return pManager_; }

qor::zediv::IJob* FakeSession::CreateJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) {
  if (refuseCreateJob) return nullptr;
  auto* pJob = new FakeJob(lpszClassName ? lpszClassName : "", nJobData, nJobType);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The new job's first reference goes to the caller and this adds a second, so the job can still
  // be inspected after the caller releases it.
  created.push_back(Hold(pJob));
  return pJob;
}

qor::zediv::IJob* FakeSession::CreateSyncJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) {
  return CreateJob(lpszClassName, nJobData, nJobType);
}

// Returns a copy, so a hook may add or remove hooks during a walk without invalidating it. The
// change takes effect from the next walk.
std::vector<IEventHook*> FakeSession::Hooks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return hooks_;
}

bool FakeSession::HasHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::find(hooks_.begin(), hooks_.end(), pIHook) != hooks_.end();
}

// Null and already listed hooks are ignored. Equal types keep the order they were added in: with
// types 1 and 3 present, another 1 goes between them.
void FakeSession::AddSessionEventHook(IEventHook* pIHook) {
  if (!pIHook) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (std::find(hooks_.begin(), hooks_.end(), pIHook) != hooks_.end()) return;
  const int nType = pIHook->GetHookType();
  // Before the first hook of a later type, as the real session keeps them.
  auto at = std::find_if(hooks_.begin(), hooks_.end(), [nType](IEventHook* p) { return p->GetHookType() > nType; });
  hooks_.insert(at, pIHook);
}

void FakeSession::RemoveSessionEventHook(IEventHook* pIHook) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), pIHook), hooks_.end());
}

void FakeSession::RemoveAllSessionEventHooks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  hooks_.clear();
}

int FakeSession::Execute(qor::zediv::IJob* pIJob) {
  for (IEventHook* pIHook : Hooks()) {
    SESSIONEVENT event{Event_SendBefore, this, pIJob};
    if (pIHook->OnSendBefore(this, &event) == 1) {
      // Answers 0 just as for a sent job, so only stopped and stoppedBy show that a hook took it.
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      stopped.push_back(Hold(pIJob));
      stoppedBy.emplace_back(pIHook->GetHookName());
      return 0;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Checked after the hooks, so they see the job even when sending is set to fail; such a job is
  // not recorded as executed.
  if (executeResult != 0) return executeResult;
  executed.push_back(Hold(pIJob));
  return 0;
}

void FakeSession::RecvJob(SESSIONEVENT* pEvent, int) {
  if (!pEvent) return;
  {
    // Recorded before any hook runs, so received also holds the events a hook consumes later.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    received.push_back({pEvent->nEvent, pEvent->pISession, Hold(pEvent->pIJob)});
  }
  const bool bAnswer =
      pEvent->nEvent == Event_JobAns || pEvent->nEvent == Event_JobFail || pEvent->nEvent == Event_Push;
  if (bAnswer) {
    const auto hooks = Hooks();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
      // Each hook gets a fresh copy, so its edits to the event reach neither the next hook nor the
      // queue. The job behind the pointer is still shared.
      SESSIONEVENT copy = *pEvent;
      if ((*it)->OnRecvAfter(this, &copy) == 1) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        consumedBy.emplace_back((*it)->GetHookName());
        return;
      }
    }
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  queued.push_back({pEvent->nEvent, pEvent->pISession, Hold(pEvent->pIJob)});
}

bool FakeSession::PopEvent(SESSIONEVENT* pEvent) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (queued.empty() || !pEvent) return false;
  *pEvent = queued.front();
  // Erasing the entry releases nothing: the reference taken when the event was queued passes to
  // the caller, who has to release the job.
  queued.erase(queued.begin());
  return true;
}

// Stores nErrType as both error type and error code. An empty body leaves the job's present body
// in place. Everything is set before delivery, because hooks may read the job at once.
void FakeSession::Answer(qor::zediv::IJob* pIJob, int nErrType, const std::string& body, int nEvent) {
  pIJob->Set("ErrType", nErrType);
  pIJob->Set("ErrCode", nErrType);
  if (!body.empty()) pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  SESSIONEVENT event{nEvent, this, pIJob};
  RecvJob(&event, 0);
}

void FakeSession::Tick() {
  for (IEventHook* pIHook : Hooks()) pIHook->OnSessionTime(this);
}

}  // namespace qor::mobile::test
