#pragma once
// The fastest-site search: every candidate site is probed at once, each on its own socket
// and thread, and the site with the lowest score among those that answered in time wins.
// The probe and the score come from the subclass (DoDetectSiteFactor, DoCalcSiteWeight).
//
// Once ProbeCount answers are in, the search waits only until the grace (300 ms by
// default) after its waiting began; it never waits beyond the wait limit (8 s) or the
// deadline. Probe threads still running then stay with their sockets, and the finder may
// only be ended through SafeRelease, which waits for them in the background.
// The completion event has 63 slots; site i signals slot i % 63 and the searcher joins
// whichever threads of that slot have ended, so any number of sites up to 512 works.
// The probes read their times (connect, answer, the measured delay) from the finder's clock.

#include "clib/CMultiEvent.h"
#include "net/CDirectIo.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CSiteFinder;

struct SITE_INFO {
  char szHost[64];
  int nPort;
  int nValue;
  int nConnectMode;  // 3 = SSL tunnel, which the probe does not support
};

struct SITE_FIND_INFO {
  CSiteFinder* pSiteFinder = nullptr;
  int nIndex = 0;
  std::thread thread;
  std::atomic<bool> bThreadDone{false};
  int nThreadResult = 0;
  int hSocket = -1;
  std::atomic<bool> bAbort{false};
  BYTE abAnswer[256] = {};
  INT64 tThreadStart = 0;
  INT64 tConnectStart = 0;
  INT64 tConnectEnd = 0;
  INT64 tDetectEnd = 0;
  BYTE bFinished = 0;
  char szStatus[260] = {};
  int nError = 0;
  BYTE bFExcp = 0;
  BYTE bBExcp = 0;
  int nBeDelay = 0;
  int nMax = -1;
  int nCur = -1;
  int nDelay = 9999;
  DWORD dwMetric = 9999;
};

class CSiteFinder : public CDirectIo {
 public:
  static constexpr int kMaxSites = 512;
  static constexpr int kConnectLimit = 8;

  explicit CSiteFinder(const TC_PROXY_SETTINGS* pModel = nullptr);
  ~CSiteFinder() override;

  virtual void Release() = 0;
  virtual int ProbeCount() = 0;
  // Probes one connected site and fills its record; true when the site answered usefully.
  virtual BOOL DoDetectSiteFactor(const CLIB_IP& localIP, UINT64 u64Mac, SITE_FIND_INFO& info) = 0;
  // Lower is better; 0xFFFFFFFF = unusable.
  virtual DWORD DoCalcSiteWeight(const SITE_INFO& site, SITE_FIND_INFO& info) = 0;
  virtual int DoSendData(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) = 0;
  virtual int DoRecvData(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int* pnError) = 0;

  void ClearSites() { m_nSiteNum = 0; }
  BOOL AddSite(LPCSTR lpszHost, int nPort, int nValue, int nConnectMode);
  int FindNearSite(std::string& strLog);
  void FormatResultTable(std::string& strTable) const;
  void SafeRelease();
  void CloseAllSockets(std::string& strLog);
  int SendToSite(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError);
  int RecvFromSite(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int nHeld, int nMinimum, int* pnError);

  const SITE_INFO& GetSite(int i) const { return m_aSites[static_cast<std::size_t>(i)]; }
  const SITE_FIND_INFO& GetFindInfo(int i) const { return m_aFindInfos[static_cast<std::size_t>(i)]; }
  int GetSiteNum() const { return m_nSiteNum; }
  BOOL CanSafeClose() const { return m_bCanSafeClose.load(); }

  // Milliseconds for the probes' times; set before FindNearSite.
  using Clock = std::function<INT64()>;
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  int m_nGraceMs = 300;
  int m_nWaitLimit = 8;
  BYTE m_bSleepMore = 0;
  BYTE m_bConnectLimit = 0;

 protected:
  // The search has stopped waiting: probes still running now are late and their results go
  // unused. A subclass lets go here of whatever may be gone before they end.
  virtual void OnSearchEnded() {}

 private:
  void ProbeThread(int nIndex);
  int Probe(SITE_FIND_INFO& info);
  void Log(std::string& strLog, const char* pFormat, ...) const __attribute__((format(printf, 3, 4)));
  void InitFindInfos();
  void CreateSockets();
  // Joins the ended probe threads of one event slot; returns how many were joined.
  int JoinEnded(int nSlot, std::string* pLog, int* pnFinished, int nWant, INT64 nElapsed);
  int ChooseSite();
  static void ReleaseWhenDone(CSiteFinder* pFinder);

  Clock m_clock;
  int m_nSiteNum = 0;
  std::array<SITE_INFO, kMaxSites> m_aSites{};
  std::array<SITE_FIND_INFO, kMaxSites> m_aFindInfos;
  INT64 m_nPole = 0;
  std::unique_ptr<CMultiEvent> m_pCompletedEvent;
  std::atomic<bool> m_bAtFinding{false};
  std::atomic<bool> m_bCanSafeClose{true};
};
