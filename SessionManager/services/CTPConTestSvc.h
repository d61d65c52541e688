#pragma once
// The connection test "TPConTestSvc": opens a session of its own (client type 64, session
// "TPConTestSvc") to a cluster ("400" unless "ClusterID" says otherwise) and, once it
// connects, announces "Local:ConnectOk" to its owner, logs a test user in on that session and
// records the connected host as the cluster's best host. Until then it connects again on a
// ten-second main-thread timer.
//
// Execute and the timer run on the main thread, Notify on the session's delivery thread: the
// testing flag is atomic. The client, its session and the timer are made on the first start
// and kept for later starts.

#include "appcore/CDataServiceBase.h"
#include "appcore/ISession.h"

#include <atomic>
#include <string>

class CTPConTestSvc : public CDataServiceBase, public qor::mobile::IMsgNotify, public qor::mobile::IMBTimer {
 public:
  static constexpr int kRetrySeconds = 10;
  static constexpr int kTestClientType = 64;

  CTPConTestSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  ~CTPConTestSvc() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "ClusterID" (text): the cluster of the next first start.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  // 0 started or under way; 1 when the test client cannot be had.
  int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) override;
  void Notify() override;
  void OnTimer(int nTimerID) override;

  bool IsTesting() const { return m_bTesting.load(); }
  qor::mobile::IMBClient* GetTestClient() const { return m_pTestClient; }

 private:
  // False when no client could be made.
  bool PrepareTestClient();
  void OnConnected();

  qor::mobile::IMBClient* m_pTestClient = nullptr;
  int m_nTimerID = 0;
  std::string m_strClusterID = "400";
  std::atomic<bool> m_bTesting{false};
};
