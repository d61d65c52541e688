#pragma once
// A session double for the manager's tests: a client of the manager's engine, hooks kept
// once each, an event queue filled by the jobs the manager hands over, and a shared log of
// what happened to it ("exit <name>", "destroyed <name>", ...), so tests can see the order
// across sessions and the engine.

#include "session/CQORSSManager.h"
#include "session/IManagedSession.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sessiontest {

class EventLog {
 public:
  void Add(std::string strLine) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(std::move(strLine));
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

class ManagedSessionDouble : public IManagedSession {
 public:
  ManagedSessionDouble(CQORSSManager* pManager, std::string strName, std::shared_ptr<EventLog> log);
  ~ManagedSessionDouble() override;

  // The maker the manager is given.
  static SessionMaker Maker(const std::shared_ptr<EventLog>& log);

  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR, ...) override { return 0; }
  LONG AddRef() override { return ++refs_; }
  bool Release() override;
  int Init(qor::mobile::IMsgNotify*, int, LPCSTR) override { return 0; }
  void Exit(bool bRelease) override;
  void Connect() override {}
  int ReConnect() override { return 0; }
  void CommitLoginSuccess() override {}
  void AbortLoginOperator() override {}
  void ExitStart() override {}
  void ExitComplete() override {}
  int Execute(qor::zediv::IJob*) override { return 0; }
  int GetState() override { return state; }
  qor::zediv::IJob* CreateJob(LPCSTR, INT64, int) override { return nullptr; }
  qor::zediv::IJob* CreateSyncJob(LPCSTR, INT64, int) override { return nullptr; }
  qor::mobile::ISessionManager* GetSessionManager() override { return pManager_; }
  qor::IObject* GetDUZodava() override { return pManager_->GetDUZodava(); }
  qor::IObject* GetTAClient() override { return pClient_.load(); }
  void AddSessionEventHook(qor::mobile::IEventHook* pIHook) override;
  void RemoveSessionEventHook(qor::mobile::IEventHook* pIHook) override;
  void RemoveAllSessionEventHooks() override;
  bool PopEvent(qor::mobile::SESSIONEVENT* pEvent) override;
  void RecvJob(qor::mobile::SESSIONEVENT*, int) override {}
  TClibStr GetEthernetIp() override { return ""; }
  TClibStr GetInternetIp() override { return internetIp.c_str(); }
  LPCSTR GetSessionName() override { return name_.c_str(); }
  bool IsLogined() override { return false; }
  bool IsLoginOnce() override { return false; }
  bool IsConnected() override { return true; }
  bool IsLinkOpen() override { return true; }
  bool IsExitPending() override { return state == kSessionStateExiting; }
  // Queues {16, this, job} with a reference of its own, as a session delivers an answer.
  void OnJobNotify(qor::zediv::IJob* pIJob) override;

  // A new client of the engine, as a session makes one when it connects again; the old one
  // is handed to the caller with its reference.
  qor::zediv::IClient* ReplaceClient();
  std::vector<qor::mobile::IEventHook*> Hooks();
  int Received() const { return received_.load(); }
  int RefCount() const { return refs_.load(); }
  qor::IObject* Client() const { return pClient_.load(); }
  std::vector<std::string> Options();

  std::atomic<int> state{0};
  std::string internetIp;

 private:
  CQORSSManager* pManager_;
  std::string name_;
  std::shared_ptr<EventLog> log_;
  std::atomic<qor::zediv::IClient*> pClient_{nullptr};
  std::atomic<int> refs_{1};
  std::atomic<int> received_{0};
  std::mutex lock_;
  std::vector<qor::mobile::IEventHook*> hooks_;
  std::deque<qor::mobile::SESSIONEVENT> events_;
  std::vector<std::string> options_;
};

}  // namespace sessiontest
