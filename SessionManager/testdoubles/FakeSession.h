#pragma once
// A session double. Hooks are kept by type as a real session keeps them; Execute walks
// them from the first to the last with {6, session, job} and stops at the first that
// answers 1, and RecvJob walks them from the last to the first for answers (16, 20, 23) up
// to the first that answers 1. Executed, stopped and delivered jobs are recorded (with a
// reference each) so tests can answer them with Answer() or look at them.

#include "appcore/IEventHook.h"
#include "appcore/ISession.h"
#include "testdoubles/FakeJob.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace qor::mobile::test {

class FakeSessionManager;

class FakeSession : public ISession {
 public:
  FakeSession(std::string name, FakeSessionManager* pManager);
  ~FakeSession() override;

  // ---- ISession -------------------------------------------------------------------------
  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  LONG AddRef() override;
  bool Release() override;
  int Init(IMsgNotify* pINotify, int nConnOption, LPCSTR lpszClusterID) override;
  void Exit(bool bRelease) override;
  void Connect() override { ++connects; }
  int ReConnect() override {
    ++reconnects;
    return 0;
  }
  void CommitLoginSuccess() override;
  void AbortLoginOperator() override { logined = false; }
  void ExitStart() override {}
  void ExitComplete() override {}
  int Execute(qor::zediv::IJob* pIJob) override;
  int GetState() override { return state; }
  qor::zediv::IJob* CreateJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) override;
  qor::zediv::IJob* CreateSyncJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) override;
  ISessionManager* GetSessionManager() override;
  qor::IObject* GetDUZodava() override { return nullptr; }
  qor::IObject* GetTAClient() override { return taClient; }
  void AddSessionEventHook(IEventHook* pIHook) override;
  void RemoveSessionEventHook(IEventHook* pIHook) override;
  void RemoveAllSessionEventHooks() override;
  bool PopEvent(SESSIONEVENT* pEvent) override;
  void RecvJob(SESSIONEVENT* pEvent, int nFlag) override;
  TClibStr GetEthernetIp() override { return "127.0.0.1"; }
  TClibStr GetInternetIp() override { return internetIp.c_str(); }
  LPCSTR GetSessionName() override { return name_.c_str(); }
  bool IsLogined() override { return logined; }
  bool IsLoginOnce() override { return loginOnce; }
  bool IsConnected() override { return connected; }
  bool IsLinkOpen() override { return connected; }
  bool IsExitPending() override { return exitPending; }

  // ---- Test side ------------------------------------------------------------------------
  std::vector<IEventHook*> Hooks();
  bool HasHook(IEventHook* pIHook);
  // Completes an executed job as the engine would: sets its error and body, then delivers
  // {nEvent, session, job} through RecvJob.
  void Answer(qor::zediv::IJob* pIJob, int nErrType, const std::string& body, int nEvent = Event_JobAns);
  // Calls OnSessionTime of every hook (the manager's one-second pump does this).
  void Tick();
  int RefCount() const { return refs_.load(); }

  std::atomic<int> state{0};
  std::atomic<bool> logined{false};
  std::atomic<bool> loginOnce{false};
  std::atomic<bool> connected{true};
  std::atomic<bool> exitPending{false};
  std::atomic<bool> refuseCreateJob{false};
  std::atomic<int> executeResult{0};  // what Execute answers for a job no hook took
  std::string internetIp = "203.0.113.7";
  INT64 serverTimeDiff = 0;
  // Answered to GetOpt("ClusterID"); SetOpt("UseBalance"/"HostID") is recorded as "key=value".
  std::string clusterID;
  std::vector<std::string> options;
  // Every other SetOpt in order, as "key=value" ("ClientInfo=" its nine values joined by
  // "|"; a key whose values the double does not know: the key alone).
  std::vector<std::string> setOpts;
  // Init calls as "flags,cluster", and the notify object of the last.
  std::vector<std::string> inits;
  IMsgNotify* notify = nullptr;
  std::atomic<int> connects{0};
  std::atomic<int> reconnects{0};
  // The engine client GetTAClient answers (not owned); none by default.
  qor::IObject* taClient = nullptr;

  // Records, each holding one reference on its job.
  std::vector<FakeJob*> created;
  std::vector<FakeJob*> executed;  // passed every hook (sent)
  std::vector<FakeJob*> stopped;  // taken over by a hook
  std::vector<std::string> stoppedBy;  // hook names, in step with stopped
  std::vector<SESSIONEVENT> received;  // every RecvJob call
  std::vector<std::string> consumedBy;  // hook names that consumed an answer
  std::vector<SESSIONEVENT> queued;  // delivered to the session's own queue (PopEvent)

 private:
  static FakeJob* Hold(qor::zediv::IJob* pIJob);
  static std::string OptionRecord(const std::string& key, va_list args);

  std::string name_;
  FakeSessionManager* pManager_;
  std::atomic<int> refs_{1};
  std::recursive_mutex mutex_;
  std::vector<IEventHook*> hooks_;
};

}  // namespace qor::mobile::test
