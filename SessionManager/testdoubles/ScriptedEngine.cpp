/*
 * Runs scripted jobs on one worker thread. Submit, Push and Complete all pass through Enqueue into
 * a work list; Run takes jobs from it one at a time, fills in the scripted answer where one is
 * wanted, and Deliver puts the job into its queue. One mutex guards the lists, the script and the
 * registries, and it is not held during delivery. Each work item carries one job reference, which
 * Deliver or the destructor gives back.
 */
#include "testdoubles/ScriptedEngine.h"

#include <cstring>
#include <utility>

namespace qor::mobile::test {

namespace {

const char* const kScriptedJobClasses[] = {
    "CTAJob_Open",
    "CTAJob_OpenEx",
    "CTAJob_CloseEx",
    "CTAJob_Close",
    "CTAJob_Closed",
    "CTAJob_Time",
    "CTAJob_Null",
    "CTAJob_InetTouch",
    "CTAJob_InetTQL",
    "CTAJob_Redirect",
    "CTAJob_RAW",
    "CTAJob_TFSUpLoadEx",
    "CTAJob_TFSDownLoadEx",
    "CTAJob_PushingX7ByRoute",
    "CTAJob_PushingX7ByRoam",
    "CTAJob_PushingX7ByChain",
};

bool IsEngineOption(LPCSTR lpszName, const char* lpszOption) {
  return lpszName && std::strcmp(lpszName, lpszOption) == 0;
}

// The newline keeps class and name apart in one map key, as in "CTAJob_InetTQL\nZOZ:QueryVer";
// without a name the key is the class alone.
std::string AnswerKey(const std::string& strClass, const std::string& strName) {
  return strName.empty() ? strClass : strClass + "\n" + strName;
}

}  // namespace

ScriptedEngine::ScriptedEngine() : m_pDefaultQueue(std::make_unique<ScriptedJobQueue>("__Default_JQ__")) {
  for (const char* lpszClass : kScriptedJobClasses) m_jobClasses.insert(lpszClass);
  m_clientTypes.insert("CT_INET");
  // Started last, because Run uses the lock and the lists at once.
  m_worker = std::thread([this] { Run(); });
}

// Work already in m_work is still delivered, since Run returns only when that list is empty; the
// join waits for it.
ScriptedEngine::~ScriptedEngine() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bStop = true;
    // Held jobs are dropped undelivered, as a stopping engine drops its unfinished work.
    for (Work& work : m_held) work.pJob->Release();
    m_held.clear();
  }
  m_wake.notify_all();
  m_worker.join();
}

int ScriptedEngine::_set(LPCSTR lpszName, va_list args) {
  if (IsEngineOption(lpszName, "JobNotify")) {
    auto pNotify = va_arg(args, NotifyFunc);
    void* pUser = va_arg(args, void*);
    m_pDefaultQueue->SetCallback(pNotify, pUser);
    return 0;
  }
  if (IsEngineOption(lpszName, "LogLv")) {
    m_nLogLevel = va_arg(args, int);
    return 0;
  }
  if (IsEngineOption(lpszName, "ConfigXml")) {
    const LPCSTR lpText = va_arg(args, LPCSTR);
    const int nLength = va_arg(args, int);
    std::lock_guard<std::mutex> guard(m_lock);
    m_strConfig = lpText && nLength > 0 ? std::string(lpText, static_cast<size_t>(nLength)) : std::string();
    return 0;
  }
  return -1;
}

int ScriptedEngine::_get(LPCSTR lpszName, va_list args) {
  if (IsEngineOption(lpszName, "RSManager")) {
    void** pp = va_arg(args, void**);
    if (pp) *pp = rsManager;
    return 0;
  }
  return -1;
}

BOOL ScriptedEngine::StartupEx(LPSTR lpszError, int nSize) {
  if (failStartup) {
    qor::CopyOptionText("scripted start-up failure", lpszError, nSize);
    return FALSE;
  }
  m_bStarted = true;
  return TRUE;
}

void ScriptedEngine::ShutdownEx(int) {
  // Waits for pending work only; the thread itself runs on until the destructor.
  WaitIdle();
  m_bStarted = false;
}

qor::zediv::IJobQueue* ScriptedEngine::QueryJobQueue(LPCSTR lpszName) {
  // The default queue is handed out without an added reference, unlike the named queues below.
  if (!lpszName) return failDefaultQueue ? nullptr : m_pDefaultQueue.get();
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_namedQueues.find(lpszName);
  if (it == m_namedQueues.end()) return nullptr;
  it->second->AddRef();
  return it->second.get();
}

qor::zediv::IJobQueue* ScriptedEngine::CreateJobQueue(LPCSTR lpszName, NotifyFunc pNotify, void* pUser, BOOL, BOOL) {
  if (!lpszName || failCreateQueue) return nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  // The lookup creates an empty slot for a new name. A name already present gives the existing
  // queue, which keeps its first callback; the new pNotify is ignored.
  auto& pQueue = m_namedQueues[lpszName];
  if (pQueue) {
    pQueue->AddRef();
  } else {
    pQueue = std::make_unique<ScriptedJobQueue>(lpszName);
    if (pNotify) pQueue->SetCallback(pNotify, pUser);
  }
  return pQueue.get();
}

qor::zediv::IClient* ScriptedEngine::CreateClient(LPCSTR lpszType, int nClusterId) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!lpszType || !m_clientTypes.count(lpszType)) return nullptr;
  return new ScriptedClient(lpszType, nClusterId);
}

qor::zediv::IJob* ScriptedEngine::CreateJob(qor::zediv::IClient* pClient, LPCSTR lpszClass, int nJobType, int,
                                            INT_PTR nJobData, qor::zediv::IJobQueue* pQueue) {
  auto* pScriptedClient = dynamic_cast<ScriptedClient*>(pClient);
  if (!pScriptedClient || !lpszClass) return nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_jobClasses.count(lpszClass)) return nullptr;
  }
  // A queue of another type is passed on as null by the cast, and Deliver uses the default queue
  // for a job without one.
  return new ScriptedJob(this, pScriptedClient, lpszClass, nJobType, static_cast<INT64>(nJobData),
                         dynamic_cast<ScriptedJobQueue*>(pQueue));
}

void ScriptedEngine::QueueAnswer(const std::string& strClass, const std::string& strName, ScriptedAnswer answer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_queued[AnswerKey(strClass, strName)].push_back(std::move(answer));
}

void ScriptedEngine::SetAnswer(const std::string& strClass, const std::string& strName, ScriptedAnswer answer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sticky[AnswerKey(strClass, strName)] = std::move(answer);
}

ScriptedAnswer ScriptedEngine::TakeAnswer(const std::string& strClass, const std::string& strName) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The named key is tried in full before the class key, so a sticky answer for class and name
  // wins over a queued answer for the class alone.
  for (const std::string& strKey : {AnswerKey(strClass, strName), strClass}) {
    auto queued = m_queued.find(strKey);
    if (queued != m_queued.end() && !queued->second.empty()) {
      ScriptedAnswer answer = std::move(queued->second.front());
      queued->second.pop_front();
      return answer;
    }
    auto sticky = m_sticky.find(strKey);
    if (sticky != m_sticky.end()) return sticky->second;
  }
  return {};
}

void ScriptedEngine::Submit(ScriptedJob* pJob) {
  // This reference belongs to the worker and keeps the job alive if the caller releases it before
  // delivery.
  pJob->AddRef();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Recorded on submission, so a held job is already listed here. The lock must be left before
    // Enqueue, which takes it again.
    m_executed.push_back(pJob->ClassName());
  }
  Enqueue({pJob, true});
}

void ScriptedEngine::Enqueue(Work work) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only scripted jobs are held; pushes and completions carry their own result and pass even
    // during a hold.
    if (m_bHold && work.bScripted)
      m_held.push_back(work);
    else
      m_work.push_back(work);
  }
  m_wake.notify_all();
}

void ScriptedEngine::Push(qor::zediv::IClient* pClient, int nPushType, const std::string& strBody,
                          const std::string& strClass) {
  // No AddRef as in Submit: the reference from creation is the one Deliver releases.
  auto* pJob = new ScriptedJob(this, pClient, strClass, 0, 0, nullptr);
  pJob->SetPush(nPushType, strBody);
  pJob->SetResult(0, 0, "", "");
  Enqueue({pJob, false});
}

void ScriptedEngine::Complete(qor::zediv::IClient* pClient, const std::string& strClass, const ScriptedAnswer& answer) {
  auto* pJob = new ScriptedJob(this, pClient, strClass, 0, 0, nullptr);
  pJob->SetResult(answer.nErrType, answer.nErrCode, answer.strErrInfo, answer.strBody);
  Enqueue({pJob, false});
}

void ScriptedEngine::Hold(bool bHold) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Clearing the flag does not free jobs already held; that takes ReleaseHeld.
  m_bHold = bHold;
}

void ScriptedEngine::ReleaseHeld() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Held jobs join the end of the work list in their submission order. The hold flag stays as it
    // is, so later jobs are still held while it is set.
    for (Work& work : m_held) m_work.push_back(work);
    m_held.clear();
  }
  m_wake.notify_all();
}

void ScriptedEngine::WaitIdle() {
  std::unique_lock<std::mutex> guard(m_lock);
  // Held jobs do not count as pending here. Calling this on the worker thread during a delivery
  // would block for good, because m_nBusy includes the job being delivered.
  m_idle.wait(guard, [this] { return m_work.empty() && m_nBusy == 0; });
}

void ScriptedEngine::AllowJobClass(const std::string& strClass) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_jobClasses.insert(strClass);
}

void ScriptedEngine::AllowClientType(const std::string& strType) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_clientTypes.insert(strType);
}

std::string ScriptedEngine::ConfigText() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_strConfig;
}

std::vector<std::string> ScriptedEngine::Executed() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_executed;
}

void ScriptedEngine::Run() {
  std::unique_lock<std::mutex> guard(m_lock);
  for (;;) {
    // A stop request wakes the worker too, but remaining work is finished first.
    m_wake.wait(guard, [this] { return m_bStop || !m_work.empty(); });
    if (m_work.empty()) {
      if (m_bStop) return;
      continue;
    }
    Work work = m_work.front();
    m_work.pop_front();
    // Counted before unlocking, so WaitIdle does not see an empty list as idle while this job is
    // still being delivered.
    ++m_nBusy;
    // TakeAnswer locks the same mutex, and code reached through delivery may submit further jobs;
    // both would deadlock if it were still held.
    guard.unlock();
    if (work.bScripted) {
      // The answer is picked now, not on submission, so one scripted while the job was held still
      // applies.
      const ScriptedAnswer answer = TakeAnswer(work.pJob->ClassName(), work.pJob->Name());
      work.pJob->SetResult(answer.nErrType, answer.nErrCode, answer.strErrInfo, answer.strBody);
    }
    Deliver(work.pJob);
    guard.lock();
    --m_nBusy;
    // A job added during delivery keeps the list filled, so waiters are woken only after that one
    // is done too.
    if (m_work.empty() && m_nBusy == 0) m_idle.notify_all();
  }
}

void ScriptedEngine::Deliver(ScriptedJob* pJob) {
  ScriptedJobQueue* pQueue = pJob->Queue() ? pJob->Queue() : m_pDefaultQueue.get();
  // Put comes before Release so that the queue has its own reference before the worker's is
  // dropped.
  pQueue->Put(pJob);
  pJob->Release();  // the worker's reference; the queue holds its own
  ++m_nDelivered;
}

}  // namespace qor::mobile::test
