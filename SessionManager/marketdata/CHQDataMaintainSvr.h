#pragma once
// The quote maintenance service "HQDataMaintainSvr": owns one maintained stock per security
// shown on a single-stock page ("SubscribeStock", "UnSubscribeStock"), keeps the multi-stock
// push subscriptions the views want ("MoreSubscribeStock") and sends their changes once a
// second as one "VedoRO.Subscribe" request, re-sending them whole on a new client or login.
//
// Options run on the main thread, as does the timer; maintained stocks call back from the
// threads answers arrive on. One recursive lock guards the maps; no job is sent under it.
// Lock order: the timer runner holds its lock while OnTimer takes the service lock, so the
// timer is killed only with the service lock free.

#include "appcore/CDataServiceBase.h"
#include "marketdata/CMaintainData.h"
#include "marketdata/IMaintainDataOwner.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CHQDataMaintainSvr : public CDataServiceBase,
                           public qor::mobile::IMBTimer,
                           public qor::mobile::IMaintainDataOwner {
 public:
  // Seconds since 1970; the system clock when none is given.
  using Clock = std::function<INT64()>;

  CHQDataMaintainSvr(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore, Clock clock = {});
  ~CHQDataMaintainSvr() override;

  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore);
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }

  int Execute(INT64, LPCSTR, int) override { return 0; }
  int SetOptV(LPCSTR lpszKey, va_list args) override;
  int GetOptV(LPCSTR lpszKey, va_list args) override;
  bool OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) override { return true; }
  int OnSessionLoginSuccess(qor::mobile::ISession* pISession) override;
  // Non-zero when the job was answered from maintained data and must not be sent.
  int OnSendBefore(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  // Non-zero when no further hook is to see the answer or push.
  int OnRecvAfter(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent) override;
  // The answer's length agrees with its head; a rejected one is logged with its request.
  bool CheckAnswerLength(qor::zediv::IJob* pIJob, int nFuncID, const platform::Bytes* pReq, const BYTE* pAns,
                         int nAnsLen);
  void OnTimer(int nTimerID) override;

  // ---- What the maintained stocks ask of their owner --------------------------------------
  int GetServerType() override;
  qor::mobile::ISession* GetClientSession() override;
  qor::mobile::ISession* GetOwnSession() override { return m_pISession; }
  void SetJobTag(qor::zediv::IJob* pIJob, LPCSTR lpszTag) override;
  bool IsCloudLevel2Stock(int nTarget, int nDoMain, LPCSTR lpszCode) override;
  void NotifyHQData(LPCSTR lpszOperType, LPCSTR lpszCode, int nSetCode, LPCSTR lpszText) override;
  INT64 Now() override { return m_clock(); }
  int GetClockOffset() override;

  // Sends every sent multi-stock item again, as subscriptions (1) or unsubscriptions (0).
  void ResendMoreSubscriptions(int nOperType);
  // The maintained stock of "code,market" with a reference for the caller, or null.
  CMaintainData* FindMaintainData(const std::string& strKey);
  // The tag of a subscription job in flight, taken out; "" when none.
  std::string TakeJobTag(qor::zediv::IJob* pIJob);

 private:
  struct MoreItem {
    std::string code;
    std::string sc;
    int nSC = 0;
    int lx = 0;
    bool bNoPush = false;  // "PushFlag" present, not null and 0
    std::string viewID;
    std::string text;  // the element as the view sent it, for the log
  };
  class SubscribeRows;

  void SubscribeStock(LPCSTR lpszCode, int nDoMain, int nServerType, LPCSTR lpszExtra);
  void UnSubscribeStock(LPCSTR lpszCode, int nDoMain);
  void MoreSubscribeStock(LPCSTR lpszViewID, LPCSTR lpszSubData);
  void TellServices(LPCSTR lpszKey, LPCSTR lpszCode, int nDoMain, int nServerType, LPCSTR lpszExtra);
  void Send(SubscribeRows& rows, const std::string& tag);
  // Under the service lock: the multi-stock changes due at this tick as rows to send, the
  // sent set updated; false when none are due.
  bool TakeMoreChanges(int nTimerID, SubscribeRows& rows, std::string& tag);
  std::string CurrentStockKey() const;
  int GetCurSetCodeLocked();
  // "GetZST", "GetTick", "GetFXT", "GetHQInfo", "GetCombHQ": the held data of the request's
  // stock into the caller's buffer, its length into the caller's length.
  int CopyHeld(const std::string& key, va_list args);
  static std::vector<MoreItem> ParseSubData(LPCSTR lpszSubData);
  void AdoptSession(qor::mobile::ISession* pISession);
  void Register(qor::zediv::IJob* pIJob, int nFuncID, platform::Bytes& body, const std::string& code,
                CMaintainData* pData);
  int AnswerLocally(qor::mobile::ISession* pISession, qor::mobile::SESSIONEVENT* pEvent, int nFuncID,
                    const platform::Bytes& body, const std::string& jobData);
  void HandOver(qor::mobile::ISession* pISession, int nFuncID, const platform::Bytes& body);
  void SyncClock(qor::mobile::ISession* pISession, const BYTE* pQuote);
  int OnPush(qor::mobile::ISession* pISession, qor::zediv::IJob* pIJob, int nErrType);
  void ApplyRecord(int nPushType, std::span<const uint8_t> record, bool bQueueFromPush);

  Clock m_clock;
  std::string m_strCurRegStock;
  int m_nCurSetCode = 0;
  int m_nServerType = 0;
  std::map<std::string, CMaintainData*> m_mapMaintainData;
  int m_nOffSet = 0;
  INT64 m_tTimeLocal = 0;
  INT64 m_tStartTimeServer = 0;
  std::recursive_mutex m_csLock;
  std::map<qor::zediv::IJob*, std::string> m_mapJobTag;
  std::map<qor::zediv::IJob*, int> m_mapInitReq;
  bool m_bUseHQDataMaintain = false;
  bool m_bTimeSyncPending = true;
  bool m_bUserSZYL2 = false;
  std::map<std::string, std::set<std::string>> m_mapStockViews;
  std::map<std::string, MoreItem> m_mapMoreWanted;
  std::map<std::string, MoreItem> m_mapMoreSent;
  std::set<std::string> m_mapPageStocks;
  INT64 m_tMoreChange = 0;
  bool m_bMoreDirty = false;
  int m_nTimerID = 0;
};
