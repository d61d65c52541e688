#pragma once
// A session manager double: FakeSession objects by name, the hooks every session receives,
// an injectable clock (seconds) and a manual one-second pump that advances it, ticks every
// session's hooks and runs the pump tasks tests added.

#include "appcore/ISessionManager.h"
#include "testdoubles/FakeSession.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qor::mobile::test {

class FakeSessionManager : public ISessionManager {
 public:
  FakeSessionManager() = default;
  ~FakeSessionManager() override;

  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  int Init(LPCSTR lpszEngineCfg) override;
  void Uninit() override;
  ISession* CreateSession(LPCSTR lpszName, bool bAddHooks) override;
  void DestroySession(LPCSTR lpszName) override;
  void ReleaseSession(ISession* pISession) override;
  ISession* FindSession(LPCSTR lpszName) override;
  ISession* FindSessionByClient(qor::IObject*) override { return nullptr; }
  int PopJobMsg(SESSIONEVENT*) override { return 0; }
  void PushJobMsg(SESSIONEVENT*) override {}
  qor::IObject* GetDUZodava() override { return duZodava; }
  qor::IObject* GetTAClient() override { return nullptr; }
  qor::IObject* GetSyncObject() override { return nullptr; }
  int AddEventHook(IEventHook* pIHook) override;
  int RemoveEventHook(IEventHook* pIHook) override;
  void SetExiting() override { exiting = true; }
  bool IsExiting() override { return exiting; }

  // ---- Test side ------------------------------------------------------------------------
  FakeSession* Session(const std::string& name);
  INT64 Now() const { return now_; }
  void SetNow(INT64 nSeconds) { now_ = nSeconds; }
  // One second on: the clock, every session's hooks (OnSessionTime), then the tasks.
  void PumpSecond();
  void AddPumpTask(std::function<void()> task) { pumpTasks_.push_back(std::move(task)); }

  int initResult = 0;
  // The engine object a test hands over (not owned); none by default.
  qor::IObject* duZodava = nullptr;
  // The engine client each new session answers to GetTAClient (not owned); none by default.
  qor::IObject* sessionTAClient = nullptr;
  std::string engineCfg;
  bool exiting = false;
  int logLevel = -1;
  std::vector<std::string> destroyed;

 private:
  std::recursive_mutex mutex_;
  std::map<std::string, FakeSession*> sessions_;
  std::vector<IEventHook*> hooks_;
  INT64 now_ = 1700000000;
  std::vector<std::function<void()>> pumpTasks_;
};

}  // namespace qor::mobile::test
