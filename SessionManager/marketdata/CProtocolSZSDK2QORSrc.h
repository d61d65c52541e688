#pragma once
// The level-2 converter "ProtocolSZSDK2QORSrc": joins the quote requests of the sessions to
// the outside level-2 SDK. Tick-list (4655), order-queue (4671) and snapshot (4680) requests
// of eligible securities are taken over before they are sent: the job waits here and its
// request goes to the SDK as the JSON notification "Local:ProtocolSZSDK2QORSrc" of the owner
// client; the SDK's answer ("SetAnsData") becomes the binary answer the quote server would
// have sent and completes the job. Pushes ("SetPushData") go to "HQDataMaintainSvr".
//
// The hook acts only on its owner's session: an instance without an owner could not post
// requests, and one of another client would receive no answers. Each request carries a
// JobID of its own that is never reused, so a late or repeated answer can never complete a
// later job; an answer whose function is not the request's is refused. A request the SDK
// leaves unanswered fails with "timed out" after kSDKAnswerWait seconds.
//
// Single and multi quote requests of eligible securities still go to the quote server, but
// through a cache per stock (L2StockCache) that widens them, keeps one at the server at a
// time, answers fresh ones itself and merges the SDK's latest snapshot into every answer.
// Answers held for a snapshot that does not come are delivered unmerged after
// kSnapshotWait seconds; jobs parked behind a request at the server wait for its answer.
//
// Options and the timer run on the main thread, OnSendBefore on the sending thread,
// OnRecvAfter on the answering thread, the SDK's answers on the bridge's thread. One
// recursive lock guards the maps; no session, job or service is called under it.

#include "appcore/CDataServiceBase.h"
#include "marketdata/L2StockCache.h"
#include "foundation/Bytes.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CProtocolSZSDK2QORSrc : public CDataServiceBase, public qor::mobile::IMBTimer {
 public:
  // Seconds; the system clock when none is given.
  using Clock = std::function<INT64()>;
  // The registered name: the bridge and the maintenance service both ask for it by this.
  static constexpr LPCSTR kServiceName = "ProtocolSZSDK2QORSrc";
  static constexpr INT64 kSDKAnswerWait = 10;
  static constexpr INT64 kSnapshotWait = 3;
  // The error type of a job the SDK did not answer in time, and of one it answered unusably.
  static constexpr int kErrTimedOut = 10001;
  static constexpr int kErrMalformed = 10014;

  CProtocolSZSDK2QORSrc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CProtocolSZSDK2QORSrc() override;

  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // Answers 0 for every key.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // "SetAnsData" (JSON text), "SetPushData" (JSON text, code, market as int).
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  bool OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) override { return true; }
  int OnSessionLoginSuccess(qor::mobile::ISession*) override { return 0; }
  // 1 when the job was taken over and must not be sent.
  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  // Once a second: ends the waits that went on too long.
  void OnTimer(int nTimerID) override;

  // Requests at the SDK without an answer yet.
  int GetPendingSDKCount();
  // Quote jobs sent on to the server through the stock cache, not answered yet.
  int GetServerJobCount();
  bool UsesLevel2() const { return m_bUseSZYL2; }

 private:
  struct PendingSDKJob {
    qor::zediv::IJob* pIJob = nullptr;  // one reference
    qor::mobile::ISession* pISession = nullptr;  // one reference
    platform::Bytes request;
    int nFuncID = 0;
    INT64 tAsked = 0;
  };

  static platform::Bytes JobBody(qor::zediv::IJob* pIJob);
  bool ServesSession(qor::mobile::ISession* pISession);
  bool IsL2Redirect(qor::zediv::IJob* pIJob, int nMarket, const std::string& code);
  int TakeOverForSDK(qor::mobile::ISession* pISession, qor::zediv::IJob* pIJob, int nFuncID,
                     const platform::Bytes& body);
  void OnAnsData(LPCSTR lpszJson);
  int OnPushData(LPCSTR lpszJson, LPCSTR lpszCode, int nMarket);
  bool TakePending(UINT64 nJobID, PendingSDKJob& job);
  static void Complete(PendingSDKJob& job, const platform::Bytes* pBody, int nErrType);
  platform::Bytes SnapshotOf(const std::string& code);
  void ExpireSDKJobs(INT64 now);
  // ---- The stock cache ---------------------------------------------------------------
  // 1 when the request was answered or parked, 0 when it goes on to the server.
  int CacheRequest(qor::mobile::ISession* pISession, qor::zediv::IJob* pIJob, int nFuncID, platform::Bytes body);
  // 1 when the server's answer is held for the snapshot.
  int CacheAnswer(qor::mobile::ISession* pISession, qor::zediv::IJob* pIJob);
  // A snapshot from the SDK, with the answer's statistics.
  void OnSnapshotArrival(const platform::Bytes& snapshot, CJsonVariant* pStats);
  void SendPushHQRequest(qor::mobile::ISession* pISession, const std::string& code, int nMarket);
  L2StockCache& FindOrAddStock(const std::string& code, int nMarket, bool bSnapshotPending);
  void ReleaseStaleSnapshots(INT64 now);
  // Answers parked jobs with the body, or with the error type when it is not 0.
  static void DeliverWaiting(std::vector<L2StockCache::Waiting>& jobs, const platform::Bytes& body, int nErrType,
                             bool bLog);

  Clock m_clock;
  std::recursive_mutex m_csData;
  std::map<UINT64, PendingSDKJob> m_mapPendingSDK;
  UINT64 m_nNextJobID = 1;
  std::map<std::string, platform::Bytes> m_mapSnapshotByCode;
  // Jobs at the server through the stock cache, each with one reference, and their requests.
  std::map<qor::zediv::IJob*, int> m_mapJobFuncID;
  std::map<qor::zediv::IJob*, platform::Bytes> m_mapJobReq;
  std::map<std::string, std::unique_ptr<L2StockCache>> m_mapStockCache;
  bool m_bUseSZYL2 = false;
  int m_nTimerID = 0;
};
