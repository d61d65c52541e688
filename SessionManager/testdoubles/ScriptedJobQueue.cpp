/*
 * Passes finished jobs from the putting thread to a taking thread, first in, first out. Put adds a
 * reference for the queue, and taking a job hands that same reference to the taker, who must
 * release it. The queue counts its own references but does not delete itself when they reach zero.
 */
#include "testdoubles/ScriptedJobQueue.h"

#include "testdoubles/ScriptedJob.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace qor::mobile::test {

namespace {
constexpr int kQueueTimedOut = 17010;
constexpr int kQueueClosed = 17000;
}  // namespace

ScriptedJobQueue::ScriptedJobQueue(std::string strName) : m_strName(std::move(strName)) {}

ScriptedJobQueue::~ScriptedJobQueue() {
  // Jobs nobody took still carry the queue's reference, which is given back here.
  for (ScriptedJob* pJob : m_jobs) pJob->Release();
}

int ScriptedJobQueue::_get(LPCSTR lpszName, va_list args) {
  if (!lpszName || std::strcmp(lpszName, "ObjClsName") != 0) return -1;
  LPSTR lpBuffer = va_arg(args, LPSTR);
  qor::CopyOptionText("CTASkepJobQueue", lpBuffer, va_arg(args, int));
  return 0;
}

void ScriptedJobQueue::_release() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_nRefs > 0) --m_nRefs;
}

int ScriptedJobQueue::RefCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_nRefs;
}

int ScriptedJobQueue::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_jobs.size());
}

bool ScriptedJobQueue::SetCallback(qor::zediv::IEngine::NotifyFunc pNotify, void* pUser) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The first callback stays; a later one is refused with false.
  if (m_pNotify) return false;
  m_pNotify = pNotify;
  m_pUser = pUser;
  return true;
}

void ScriptedJobQueue::Put(ScriptedJob* pJob) {
  qor::zediv::IEngine::NotifyFunc pNotify = nullptr;
  void* pUser = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    pJob->AddRef();
    m_jobs.push_back(pJob);
    pNotify = m_pNotify;
    pUser = m_pUser;
  }
  m_ready.notify_one();
  // Called after the lock is dropped: std::mutex is not recursive, so a callback that takes jobs
  // from this queue would otherwise block on its own thread.
  if (pNotify) pNotify(pUser);
}

qor::zediv::IJob* ScriptedJobQueue::GetQueuedCompletionIJob(int nMilliseconds, int* pnError) {
  std::unique_lock<std::mutex> guard(m_lock);
  // The waits test this again on each wake-up, so a spurious one does not end them. A negative
  // time waits without limit.
  const auto ready = [this] { return !m_jobs.empty() || m_bClosed; };
  if (ready()) {
    // Nothing to wait for: no clock is read.
  } else if (nMilliseconds < 0)
    m_ready.wait(guard, ready);
  else
    m_ready.wait_for(guard, std::chrono::milliseconds(nMilliseconds), ready);
  if (m_jobs.empty()) {
    if (pnError) *pnError = m_bClosed ? kQueueClosed : kQueueTimedOut;
    return nullptr;
  }
  ScriptedJob* pJob = m_jobs.front();
  m_jobs.pop_front();
  if (pnError) *pnError = 0;
  return pJob;
}

qor::zediv::IJob* ScriptedJobQueue::PeekQueuedJob() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_jobs.empty()) return nullptr;
  // The job stays queued with the queue's reference, so the caller gets one of its own to release.
  m_jobs.front()->AddRef();
  return m_jobs.front();
}

}  // namespace qor::mobile::test
