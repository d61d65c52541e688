#pragma once
// An in-process transaction engine for tests, with the engine's surface: options ("JobNotify",
// "LogLv", "RSManager", "ConfigXml"), start and stop, a default job queue and named queues,
// clients made by type and jobs made by class name. An executed job is finished on the
// engine's own worker thread with the answer scripted for its class (and request name), put
// into its queue (its own, else the default one) and announced through the queue's callback
// ("JobNotify" for the default queue), as the real engine does. Pushes arrive the same way.
//
// Tests script answers and failures before they execute jobs, then wait with WaitIdle until
// the worker has delivered everything (no sleeping). The engine is owned by the test; the
// code under test holds it as the facade and "releases" it (counted, not deleted).

#include "testdoubles/ScriptedClient.h"
#include "testdoubles/ScriptedJob.h"
#include "testdoubles/ScriptedJobQueue.h"
#include "zediv/IEngine.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qor::mobile::test {

// What a finished job carries.
struct ScriptedAnswer {
  int nErrType = 0;
  int nErrCode = 0;
  std::string strErrInfo;
  std::string strBody;
};

class ScriptedEngine : public qor::zediv::IEngine {
 public:
  ScriptedEngine();
  ~ScriptedEngine() override;
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;

  // ---- The engine's surface ----------------------------------------------------------------
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override { ++m_nReleases; }
  BOOL StartupEx(LPSTR lpszError, int nSize) override;
  // Stops the worker after it delivered what was executed.
  void ShutdownEx(int nWaitSeconds) override;
  void ClearupEx() override {}
  // The session layer makes its own clients: no client groups.
  qor::zediv::IClient* QueryClient(LPCSTR /*lpszGroup*/) override { return nullptr; }
  qor::zediv::IJobQueue* QueryJobQueue(LPCSTR lpszName) override;
  qor::zediv::IJobQueue* CreateJobQueue(LPCSTR lpszName, NotifyFunc pNotify, void* pUser, BOOL bMerge,
                                        BOOL bSyncCall) override;
  // "CT_INET" and any type added with AllowClientType; others give null.
  qor::zediv::IClient* CreateClient(LPCSTR lpszType, int nClusterId) override;
  // Classes of the catalogue the session layer uses, and any added with AllowJobClass.
  qor::zediv::IJob* CreateJob(qor::zediv::IClient* pClient, LPCSTR lpszClass, int nJobType, int nFlags,
                              INT_PTR nJobData, qor::zediv::IJobQueue* pQueue) override;

  // ---- Script --------------------------------------------------------------------------------
  // Answers for jobs of a class, or of a class and request name ("CTAJob_InetTQL",
  // "ZOZ:QueryVer"): queued answers are used in order, then the sticky one, else an empty
  // success.
  void QueueAnswer(const std::string& strClass, const std::string& strName, ScriptedAnswer answer);
  void SetAnswer(const std::string& strClass, const std::string& strName, ScriptedAnswer answer);
  // Finishes a push job of the class for the client on the worker thread.
  void Push(qor::zediv::IClient* pClient, int nPushType, const std::string& strBody,
            const std::string& strClass = "CTAJob_PushingX7ByRoute");
  // Finishes a job of the class for the client without anyone executing it (the engine's
  // "link closed" report, a timer job).
  void Complete(qor::zediv::IClient* pClient, const std::string& strClass, const ScriptedAnswer& answer);
  // Executed jobs wait until ReleaseHeld while held (to line up completions).
  void Hold(bool bHold);
  void ReleaseHeld();
  // Blocks until every executed job was delivered and its callback returned.
  void WaitIdle();

  void AllowJobClass(const std::string& strClass);
  void AllowClientType(const std::string& strType);

  // Failure switches.
  std::atomic<bool> failStartup{false};
  std::atomic<bool> failDefaultQueue{false};
  std::atomic<bool> failCreateQueue{false};

  // ---- What happened ---------------------------------------------------------------------------
  ScriptedJobQueue& DefaultQueue() { return *m_pDefaultQueue; }
  int Releases() const { return m_nReleases.load(); }
  bool IsStarted() const { return m_bStarted.load(); }
  int LogLevel() const { return m_nLogLevel.load(); }
  std::string ConfigText();
  // Class names of executed jobs, in order.
  std::vector<std::string> Executed();
  int Delivered() const { return m_nDelivered.load(); }
  // The value "RSManager" answers.
  void* rsManager = nullptr;

  // Called by a job's Execute.
  void Submit(ScriptedJob* pJob);

 private:
  struct Work {
    ScriptedJob* pJob;  // one reference
    bool bScripted;  // take the scripted answer; else it carries its own
  };
  void Run();
  void Deliver(ScriptedJob* pJob);
  ScriptedAnswer TakeAnswer(const std::string& strClass, const std::string& strName);
  void Enqueue(Work work);

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Work> m_work;
  std::deque<Work> m_held;
  bool m_bHold = false;
  bool m_bStop = false;
  int m_nBusy = 0;
  std::map<std::string, std::deque<ScriptedAnswer>> m_queued;
  std::map<std::string, ScriptedAnswer> m_sticky;
  std::set<std::string> m_jobClasses;
  std::set<std::string> m_clientTypes;
  std::vector<std::string> m_executed;
  std::string m_strConfig;
  std::unique_ptr<ScriptedJobQueue> m_pDefaultQueue;
  std::map<std::string, std::unique_ptr<ScriptedJobQueue>> m_namedQueues;
  std::atomic<int> m_nReleases{0};
  std::atomic<bool> m_bStarted{false};
  std::atomic<int> m_nLogLevel{0};
  std::atomic<int> m_nDelivered{0};
  std::thread m_worker;
};

}  // namespace qor::mobile::test
