#pragma once
// The live data of one security for the quote maintenance service: the first quote, minute
// chart and tick list answers, the latest K-line, masked quote and order queue, each as one
// byte buffer in its wire layout so that a view's request is answered by copying it out.
// The object keeps them current by its own timers (by maintenance mode: periodic quote and
// snapshot requests, or the push channel with a fallback to refresh) and announces changes
// as "HQDataNotify" notices through its owner.
//
// Reference counted; the owner takes the first reference and the last Release destroys the
// object. Setters and getters may be called from any thread (one recursive lock guards the
// data); timers fire on the main thread. No job is sent and no notice posted under the lock.
// Lock order: the timer runner holds its lock while OnTimer takes the data lock, so timers
// are set and killed only with the data lock free (a refresh timer being set is marked
// claimed under the lock first, so two threads never both set it).

#include "appcore/IAppCore.h"
#include "marketdata/IMaintainDataOwner.h"
#include "marketdata/TradeTimeTable.h"

#include "foundation/Bytes.h"

#include <mutex>
#include <string>

class CMaintainData : public qor::mobile::IMBTimer {
 public:
  using Bytes = platform::Bytes;

  CMaintainData(qor::mobile::IMaintainDataOwner* pSvr, qor::mobile::IAppCore* pCore, LPCSTR lpszCode, int nDoMain);
  CMaintainData(const CMaintainData&) = delete;
  CMaintainData& operator=(const CMaintainData&) = delete;

  void OnTimer(int nTimerID) override;
  LONG AddRef();
  // True when this call destroyed the object.
  bool Release();

  void SetZST(const BYTE* pReq, const BYTE* pAns, int nAnsLen);
  void SetTick(const BYTE* pReq, const BYTE* pAns, int nAnsLen);
  void SetFXT(const BYTE* pReq, const BYTE* pAns, int nAnsLen);
  void SetCombHQ(const BYTE* pReq, int nReqLen, const BYTE* pAns, int nAnsLen);
  void SetQueue(const BYTE* pData, int nLen);
  void OnSubscribeAns(int nErrType, const BYTE* pAns, int nAnsLen);
  void StoreUnderLock(Bytes& target, const BYTE* pData, int nLen);
  bool CopyUnderLock(const Bytes& source, Bytes& target);
  void ClearSetFlags();

  // Copy: 0 when nothing is held, else the held length (bytes copied only when they fit).
  int CopyHQInfo(const BYTE* pReq, BYTE* pTarget, int nCapacity);
  int CopyZST(const BYTE* pReq, BYTE* pTarget, int nCapacity);
  int CopyTick(const BYTE* pReq, BYTE* pTarget, int nCapacity);
  int CopyFXT(const BYTE* pReq, BYTE* pTarget, int nCapacity);
  int CopyCombHQ(const BYTE* pReq, BYTE* pTarget, int nCapacity);
  // Fetch: 0 when nothing is held, else the buffer gets the bytes and their length answers.
  int FetchHQInfo(const BYTE* pReq, Bytes& target);
  int FetchZST(const BYTE* pReq, Bytes& target);
  // Trims to the request's wanted count (offset 34) and attach wish (offset 36).
  int FetchTick(const BYTE* pReq, int nReqLen, Bytes& target);
  int FetchFXT(const BYTE* pReq, Bytes& target);
  int FetchCombHQ(const BYTE* pReq, Bytes& target);
  int FetchQueue(Bytes& target);

  // Posts the notices of a processed quote, in their fixed order.
  void NotifyUpdates(bool bCombined, LPCSTR lpszCode, int nDoMain, const BYTE* pAns, int nAnsLen, bool bTickAdded);
  void Subscribe(int nServerType, LPCSTR lpszCode, int nDoMain, bool bIfUnSubscribe);
  void SwitchToRefresh();
  void RequestHQInfo(const BYTE* pReq42);
  void RequestSnapshot();
  // The 37-byte snapshot request (function 4680).
  Bytes BuildSnapshotRequest() const;

  // Takes a quote answer (4650) or a snapshot-merged copy of the held one (111, 4680); an
  // answer without a whole quote section is dropped.
  void GetNewHq(const Bytes& req, const BYTE* pAns, int nAnsLen, int nFuncID);
  // A snapshot record of a 111 push or a 4680 answer; a record shorter than its levels is
  // dropped.
  void ApplyPush(const BYTE* pRecord, int nLen, int nFuncID);
  // The held answer's quote fields and book take the snapshot's.
  void MergePush(Bytes& ans, const BYTE* pRecord, int nLen);
  bool UpdateZST(bool bForce);
  void UpdateLastBar();
  void UpdateMaskedQuote(const Bytes& ans);
  // Trading minutes up to the minute of day, the first section's open minute counting 1;
  // sections past the third count as empty.
  static int MinuteIndex(int nMinute, const TRADETIME& rec);
  int CurrentMinuteIndex(const TRADETIME& rec);
  UINT VolumeHands(const Bytes& quote) const;
  float VolumeMeasure(const Bytes& quote, bool bOtherMarket) const;

  int GetMode();
  const std::string& GetCode() const { return m_strCode; }
  int GetDoMain() const { return m_nDoMain; }
  // The held requests, for StoreUnderLock and CopyUnderLock.
  Bytes& QuoteRequest() { return m_reqHQInfo; }
  Bytes& CombHQRequest() { return m_reqCombHQ; }
  Bytes& ZSTRequest() { return m_reqZST; }
  Bytes& FXTRequest() { return m_reqFXT; }
  Bytes& TickRequest() { return m_reqTick; }

 private:
  ~CMaintainData() override;
  void Notify(LPCSTR lpszOperType, LPCSTR lpszText);
  void NotifyFor(LPCSTR lpszOperType, LPCSTR lpszText, LPCSTR lpszCode, int nDoMain);
  // Sends one "CTAJob_Redirect" request on the client session; false when nothing went out.
  bool SendRedirect(int nReqNo, const Bytes& body, bool bSelfSend, int nDoMain);
  // Under the data lock: true when the refresh timer is not running and the caller is to
  // set it (StartRefreshTimer, without the lock).
  bool ClaimRefreshTimer();
  void StartRefreshTimer(bool bClaimed);
  // Sets a main-thread timer with the lock free and stores its id under it.
  void SetTimerInto(int& nTimerID, int nSeconds);
  int CopyHeld(bool bSet, const Bytes& held, BYTE* pTarget, int nCapacity);
  int FetchHeld(bool bSet, const Bytes& held, Bytes& target);
  // Keeps the attach block that follows the last row of a chart or tick list.
  void TakeAttach(const Bytes& ans, size_t nCountAt, size_t nHead);
  void RefreshFromQuote(const Bytes& ans);
  // Full processing; true when the quote was fresh, with the notices' inputs.
  bool ProcessQuote(const Bytes& req, const Bytes& ans, int nFuncID, bool& bComb, bool& bTickAdded);
  void TakeStartValues(const Bytes& req, const Bytes& quote, bool& bSubscribe);
  bool IsStale(const Bytes& quote);
  bool NeedNewTick(const Bytes& quote, bool bForce);
  bool AddTick(const Bytes& quote);
  bool AfterHoursBoard() const;
  float IndexMeasure(const Bytes& quote) const;
  int LastMinuteVolume(const Bytes& quote, const Bytes& chart) const;

  // The refresh timer's id while a thread is setting it.
  static constexpr int kTimerStarting = -1;

  std::mutex m_csRef;
  LONG m_nRef = 0;
  qor::mobile::IMaintainDataOwner* m_pSvr;
  qor::mobile::IAppCore* m_pCore;
  float m_fLastVol = 0.0f;
  UINT m_nLastVol = 0;
  int m_nLastRestVol = 0;
  float m_fLastPrice = 0.0f;
  bool m_bIndex = false;
  bool m_bServerClock = true;
  bool m_bPastDay = false;
  bool m_bPastDayOther = false;
  bool m_bOtherMarket = false;
  int m_nZSTTimer = 0;
  Bytes m_reqHQInfo;
  Bytes m_ansHQInfo;
  Bytes m_descriptor = Bytes(88, 0);
  Bytes m_quote = Bytes(120, 0);
  Bytes m_extra = Bytes(80, 0);
  bool m_bHQInfoSet = false;
  Bytes m_reqZST, m_ansZST;
  bool m_bZSTSet = false;
  Bytes m_reqTick, m_ansTick;
  bool m_bTickSet = false;
  Bytes m_attach = Bytes(120, 0);
  Bytes m_reqFXT, m_ansFXT;
  bool m_bFXTSet = false;
  Bytes m_reqCombHQ, m_ansCombHQ;
  bool m_bCombHQSet = false;
  Bytes m_queue;
  int m_nMode1Timer = 0;
  int m_nQuoteTimer = 0;
  int m_nRefreshTimer = 0;
  int m_nSubscribeTimer = 0;
  std::string m_strCode;
  int m_nDoMain;
  int m_nHQMaintainMode = 0;
  std::recursive_mutex m_csData;
  INT64 m_tZSTUpdate = 0;
  INT64 m_tSubscribe = 0;
  INT64 m_tLastPush = 0;
};
