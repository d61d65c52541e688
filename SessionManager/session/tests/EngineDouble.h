#pragma once
// A scripted engine for session tests: clients and jobs that keep every option set on them
// with its value, jobs that record their executions instead of running, job classes that can
// be refused, and the lists of what was made, so tests can complete jobs by hand.

#include "zediv/IEngine.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sessiontest {

class EngineDouble;

class JobDouble : public qor::zediv::IJob {
 public:
  JobDouble(EngineDouble* pEngine, std::string className, int nJobType, INT_PTR nJobData);
  ~JobDouble() override;

  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;
  void Execute() override;

  int Refs() const { return m_nRefs.load(); }
  bool Has(const std::string& name);
  int Int(const std::string& name);
  std::string Text(const std::string& name);
  void SetInt(const std::string& name, int nValue);
  void SetText(const std::string& name, const std::string& text);
  int Executions() const { return m_nExecutions.load(); }

  const std::string className;
  // Job doubles alive in the process.
  static int LiveCount();

 private:
  EngineDouble* m_pEngine;
  std::mutex m_lock;
  std::map<std::string, int> m_ints;
  std::map<std::string, std::string> m_texts;
  std::atomic<int> m_nRefs{1};
  std::atomic<int> m_nExecutions{0};
};

class ClientDouble : public qor::zediv::IClient {
 public:
  ClientDouble(std::string clientType, int nCluster) : type(std::move(clientType)), nClusterID(nCluster) {}
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;

  const std::string type;
  int nClusterID;
  std::string ethernetIp = "10.0.0.8";
  std::string internetIp = "203.0.113.9,40000";
  int nHostID = 7;
  std::vector<std::string> identity;  // the twelve identity fields as texts, last given
  int nSeparator = 0;
  int nReleases = 0;
};

class EngineDouble : public qor::zediv::IEngine {
 public:
  EngineDouble() = default;
  ~EngineDouble() override;

  int _set(LPCSTR, va_list) override { return 0; }
  int _get(LPCSTR, va_list) override { return -1; }
  void _release() override {}
  BOOL StartupEx(LPSTR, int) override { return TRUE; }
  void ShutdownEx(int) override {}
  void ClearupEx() override {}
  // Sessions make their own clients: no client groups.
  qor::zediv::IClient* QueryClient(LPCSTR /*lpszGroup*/) override { return nullptr; }
  qor::zediv::IJobQueue* QueryJobQueue(LPCSTR) override { return nullptr; }
  qor::zediv::IJobQueue* CreateJobQueue(LPCSTR, NotifyFunc, void*, BOOL, BOOL) override { return nullptr; }
  qor::zediv::IClient* CreateClient(LPCSTR lpszType, int nClusterId) override;
  qor::zediv::IJob* CreateJob(qor::zediv::IClient* pClient, LPCSTR lpszClass, int nValue1, int nValue2, INT_PTR nValue3,
                              qor::zediv::IJobQueue* pQueue) override;

  // ---- Test side ----
  // Jobs of these classes cannot be made.
  std::set<std::string> refused;
  bool refuseClients = false;
  // Runs after every execution, without the engine's lock: a test completes jobs from here
  // that the real engine could complete before the caller's Execute has returned.
  std::function<void(JobDouble*)> onExecute;
  // Every job made, with a reference of the engine's own, and every execution in order.
  std::vector<JobDouble*> made;
  std::vector<JobDouble*> executed;
  std::vector<ClientDouble*> clients;
  // The jobs of a class made so far.
  std::vector<JobDouble*> Made(const std::string& className);
  JobDouble* LastMade(const std::string& className);
  void RecordExecution(JobDouble* pJob);

 private:
  std::mutex m_lock;
};

}  // namespace sessiontest
