#pragma once
// The page request partitioning service "PageReqPartitionSvc": when a single-stock page
// opens ("OneStockStart") it sends one combined first-screen request (PageAll, 4679) for the
// stock on "HQSession", holds back that stock's first-screen requests on every session while
// the PageAll request is out, and answers each held request from the PageAll answer as if the
// server had (see PageAllSplitter). Requests that come within three seconds of the start,
// after the answer, are answered at once from the stored answer. On a weak network the
// PageAll request is sent again at most twice. Nothing happens unless [HQ] "UsePageAllHQ"
// of the system configuration is 1.
//
// Requests are held only while a PageAll request is out or its answer stored: a PageAll
// request that could not be sent releases what was held with the cancellation error, so no
// request waits for an answer that will not come. Held jobs and PageAll jobs in flight are
// kept with a reference each, so a released job can never be mistaken for a later one at the
// same address.
//
// Options run on the caller's thread, the send hook on the sending thread, the answer hook
// on the thread answers arrive on and the timer on the main thread; one recursive lock
// guards the state, and no session is called under it.

#include "appcore/CDataServiceBase.h"
#include "appcore/CEventHookBase.h"
#include "appcore/IEventHook.h"

#include "foundation/Bytes.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CPageReqPartitionSvc : public CDataServiceBase, public qor::mobile::CCfgHookBase, public qor::mobile::IMBTimer {
 public:
  // Milliseconds; the system clock when none is given.
  using Clock = std::function<INT64()>;

  static constexpr int kPageAllFuncID = 4679;
  static constexpr int kPageAllBodySize = 184;
  static constexpr INT64 kAnsweredWindowMs = 2999;
  static constexpr DWORD kMaxPageAllSends = 3;

  CPageReqPartitionSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CPageReqPartitionSvc() override;

  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  int Execute(INT64, LPCSTR, int) override { return 0; }
  int GetOptV(LPCSTR, va_list) override { return 0; }
  // "OneStockStart" (code, market, server type, JSON parameters): 0 when the PageAll request
  // went to the session. "OneStockEnd" (code, market; both unused): 0, or 1 without a
  // "HQSession". Other keys: 0. Every key answers 1 while the service is switched off.
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  bool OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) override { return false; }
  // 1 when the job is held (it is then not sent).
  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  // 1 when the event is the answer of one of this service's PageAll jobs.
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  // [Network] "WeakNetwork" of the memory configuration switches the resends.
  void OnCfgChange(qor::mobile::ILocalCfg* pICfg, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) override;
  // The 3-second resend check.
  void OnTimer(int nTimerID) override;

  bool IsUsePageAll() const { return m_bUsePageAll; }
  int GetTimerID() const { return m_nTimerID; }
  size_t GetHeldCount();
  DWORD GetSendPageAllCount();

 private:
  int OneStockStart(LPCSTR lpszCode, int nMarket, int nServerType, LPCSTR lpszParam);
  int OneStockEnd();
  // Builds and sends one PageAll request: 0 when the session took it.
  int SendPageAll();
  void FillRequestBody(CJsonVariant* pParam, int nPageType, int nMarket, int nServerType, const std::string& code);
  bool ShouldHold(qor::zediv::IJob* pIJob);
  // Hands every held job to the session as its answer: its part of the stored PageAll answer.
  void Deliver(qor::mobile::ISession* pISession);
  // Hands every held job to the session with this error and no body.
  void ReleaseHeld(qor::mobile::ISession* pISession, int nErrType, int nErrCode, LPCSTR lpszErrInfo, bool bAnswerLog);
  void AdoptSession(qor::mobile::ISession* pISession);
  void NotifyViewRefresh();
  std::string CurrentStockKey() const;

  Clock m_clock;
  std::recursive_mutex m_mutex;
  bool m_bUsePageAll = false;
  std::deque<qor::zediv::IJob*> m_holdList;  // one reference each, oldest first
  bool m_bActive = false;
  INT64 m_nStartTime = 0;
  bool m_bSent = false;
  bool m_bAnswered = false;
  int m_nPageType = 0;
  bool m_bErrorAnswer = false;
  std::string m_strCode;
  int m_nMarket = 0;
  int m_nServerType = 0;
  std::string m_strParam;
  DWORD m_dwSendPageAllCount = 0;
  INT64 m_nLastSendTime = 0;
  int m_nTimerID = 0;
  bool m_bResending = false;
  bool m_bWeakNetwork = false;
  platform::Bytes m_answer;
  std::map<qor::zediv::IJob*, std::string> m_mapPageAllJobs;  // one reference each
  platform::Bytes m_requestBody;
  WORD m_wLineType = 0;
};
