#pragma once
// A completion queue of the scripted engine: finished jobs in order, each with the queue's
// reference, taken with GetQueuedCompletionIJob (waiting on a condition, never sleeping);
// after each job is put in, the queue's callback runs on the putting thread.

#include "zediv/IEngine.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace qor::mobile::test {

class ScriptedJob;

class ScriptedJobQueue : public qor::zediv::IJobQueue {
 public:
  explicit ScriptedJobQueue(std::string strName);
  ~ScriptedJobQueue() override;

  int _set(LPCSTR, va_list) override { return -1; }
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;
  qor::zediv::IJob* GetQueuedCompletionIJob(int nMilliseconds, int* pnError) override;
  qor::zediv::IJob* PeekQueuedJob() override;

  // The callback runs after each Put; set once ("JobNotify" of the engine on the default one).
  bool SetCallback(qor::zediv::IEngine::NotifyFunc pNotify, void* pUser);
  // Takes a reference for the queue, appends the job and calls the callback.
  void Put(ScriptedJob* pJob);
  void AddRef() { ++m_nRefs; }
  int RefCount();
  int Count();
  const std::string& Name() const { return m_strName; }

 private:
  std::string m_strName;
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<ScriptedJob*> m_jobs;
  qor::zediv::IEngine::NotifyFunc m_pNotify = nullptr;
  void* m_pUser = nullptr;
  int m_nRefs = 1;
  bool m_bClosed = false;
};

}  // namespace qor::mobile::test
