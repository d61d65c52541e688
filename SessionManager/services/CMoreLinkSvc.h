#pragma once
// The more-link service "MoreLinkSvc": takes the quote requests of the main quote session
// before they leave, queues them (a priority queue for the open single-stock page in weak
// mode, a normal one), lets at most SendPendingNumMax of them be under way, measures their
// answer times in a ring of eight, switches between normal and weak-network mode (published
// as "Network"/"WeakNetwork" of the in-memory configuration) and, while the network is weak
// or the main session is down, carries single requests over short links to DefClusterID.
// Leaving a single-stock page withdraws what is still outstanding.
//
// Inactive unless "HQ"/"UseHQShortLink" or "HQ"/"UseReqLimit" is 1. The service lock guards
// the maps, the links, the counters, the mode and the ring; the queue lock the two queues
// only. Lock order: service, then queue or a link; nothing calls out of the service (a
// session, a link, a job's Execute) while the queue lock is held.

#include "appcore/CDataServiceBase.h"
#include "services/CShortLink.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CMoreLinkSvc : public CDataServiceBase, public qor::mobile::IMBTimer, public IShortLinkOwner {
 public:
  // Milliseconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  static constexpr int kWithdrawnType = 101;
  static constexpr int kWithdrawnCode = 20001;
  static constexpr int kRingSize = 8;

  CMoreLinkSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CMoreLinkSvc() override;

  static qor::mobile::IDataService* CreateInstance(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  // "WeakNetworkFlag" (BYTE*): the mode; 0.
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  // "OneStockStart" (code, market), "OneStockEnd": 1 without effect when inactive; "OID".
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  bool OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) override { return false; }
  void OnTimer(int nTimerID) override;

  // IShortLinkOwner
  void OnTPLinkAns(CShortLink* pLink, qor::mobile::SESSIONEVENT* pEvent) override;
  qor::mobile::ISession* GetMainSession() override;
  INT64 NowMs() override { return m_clock(); }

  void CheckShortLinks();
  void ClearLastPageReq();

  bool IsActive() const { return m_bUseReqLimit; }
  bool IsWeakNetwork();
  int GetSendPendingNum();
  int GetWaitingCount();
  int GetShortLinkCount();
  std::vector<CShortLinkPtr> GetShortLinks();
  CShortLinkPtr GetBalanceLink();
  std::string GetHostID();
  int GetLinkTimerID() const { return m_nLinkTimerID; }
  int GetWeakTimerID() const { return m_nWeakTimerID; }

 private:
  void ReadSettings(qor::mobile::ILocalCfg* pISystem);
  void StartBalanceLink();
  int BestHostID();
  void QueueJob(qor::zediv::IJob* pIJob);
  bool IsPriority(qor::zediv::IJob* pIJob);
  bool InPriorityPeriod();
  qor::zediv::IJob* PopWaitingJob(bool bClearing);
  void TrySend();
  bool IsShortLinkFunc(const std::string& name);
  bool SendByShortLink(qor::zediv::IJob* pIJob);
  CShortLinkPtr GetShortLink();
  void HandleAnswer(qor::zediv::IJob* pIJob);
  void SetWeak(bool bWeak);
  void OneStockStart(LPCSTR lpszCode, int nMarket);
  void OneStockEnd();
  static bool IsReady(CShortLink* pLink);

  Clock m_clock;
  qor::mobile::ISession* m_pHQSession = nullptr;
  std::recursive_mutex m_csQueue;
  std::string m_strOID;
  bool m_bOneStock = false;
  INT64 m_llOneStockStart = 0;
  std::deque<qor::zediv::IJob*> m_lstPriorJob;
  std::deque<qor::zediv::IJob*> m_lstNormalJob;
  DWORD m_dwDelayJobTime = 3000;
  DWORD m_dwSendPendingNum = 0;
  DWORD m_dwSendPendingNumMax = 5;
  std::map<qor::zediv::IJob*, CShortLinkPtr> m_mapJobLink;
  std::vector<CShortLinkPtr> m_lstShortLink;
  CShortLinkPtr m_pBalanceLink;
  std::string m_strClusterID = "1000";
  std::string m_strHostID;
  int m_nLinkIndex = 0;
  int m_nLinkTimerID = 0;
  std::map<qor::zediv::IJob*, INT64> m_mapSendTime;
  std::array<INT64, kRingSize> m_llUseTime{};
  int m_nUseTimeIndex = 0;
  bool m_bWeakNetwork = false;
  int m_nWeakTimerID = 0;
  DWORD m_dwAverageUseTime = 250;
  DWORD m_dwOneReqMaxUseTime = 350;
  std::string m_strOneStockCode;
  int m_nOneStockSetCode = 0;
  bool m_bUseHQShortLink = false;
  bool m_bUseReqLimit = false;
  DWORD m_dwShortLinkMaxConnect = 15;
  DWORD m_dwShortLinkFreeDisCon = 5;
  DWORD m_dwShortLinkErrorCount = 10;
  std::string m_strHQSessionName = "HQSession";
  std::set<std::string> m_mapShortLinkFunc;
  bool m_bConnectTouch = false;
  // When the balance link last connected (seconds); the first login always qualifies.
  INT64 m_tLastBalance = 0;
  std::recursive_mutex m_csMoreLink;
};
