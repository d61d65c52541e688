#pragma once
// The connect job: the first job of every client session. It chooses how to reach the
// client's cluster (one direct connect to the default host, a parallel connect to every
// eligible host followed by a load query and scoring, or a parallel probe through the host
// finder followed by one connect), makes engine peers, keeps the best one, attaches it to the
// client and completes with an empty success text or the error of the failed attempt. No host
// is tried twice within one run; a failed job is retried by its caller.
//
// The client must be idle when the job starts; the job marks it connecting and, on success,
// connected. A job that fails returns the client to idle only when it was this job that made
// it connecting: a second connect refused with 10004 leaves the first one's state alone.
//
// Answers of the job's peers come from several IO threads and the expiry from the engine's
// heartbeat; one lock per job serialises them with the connect task, whose whole step holds
// it. Lock order: the job's lock before its peers' mutexes; a peer drops its callers'
// references with its mutex let go, so the job's destructor (which takes the job's lock to
// close the peers) never runs under one.

#include "zediv/CTACluster.h"
#include "zediv/CTAConnectEvaluator.h"
#include "zediv/CTAConnectPlan.h"
#include "zediv/CTAOriginJob.h"

#include "net/SkepPeerOptions.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor::zediv {

class CTAPeer;

class CTAJob_Open : public CTAOriginJob {
 public:
  static const CRTClass classRT;
  enum : DWORD { kEventExpired = 1102 };
  enum : DWORD {
    kCodeNoCluster = 10008,
    kCodeSearchFailed = 10009,
    kCodeNoHost = 10010,
    kCodeNoPeer = 10011,
  };

  CTAJob_Open();
  ~CTAJob_Open() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  // "LoaderInfo" (LPCSTR*): one line per scored attempt of every evaluation. The text handed
  // out is a copy that stays as it is for the job's life: the answers' workers go on
  // appending to the job's own text while the caller reads.
  int _get(LPCSTR lpszName, va_list args) override;

  // Binds as every job does and takes a private copy of the engine's peer options.
  void DelayConstruct(CDUZodava* pEngine, CTAClient* pClient, int nJobType, DWORD dwFlags, UINT64 u64User) override;
  void OnJobEvent(BYTE bAborted, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) override;
  void OnCompleted() override;

  // Seconds since the epoch at which the host search started (the expiry's reference).
  INT64 GetBalanceStart() const { return m_nBalanceStart; }
  int GetTaskMode() const { return m_nTaskMode; }
  const SKEP_PEER_OPT& PeerOptions() const { return m_peerOpt; }
  // The cluster the job uses: its custom hosts when it has any, else the client's.
  CTACluster* UsedCluster();

 protected:
  // The connect task.
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  void RunDirect(CTACluster& cluster);
  void RunParallel(CTACluster& cluster);
  void RunFinder(CTACluster& cluster);
  // A peer for the host, connecting; null after completing the job with 10011.
  CTAPeer* StartConnect(CTACluster& cluster, const CTAHost& host, bool bAlwaysTimeout);
  void AddCustomHost(LPCSTR lpszName, LPCSTR lpszAddr, int nPort, int nWeight, LPCSTR lpszIPv6, int nUseIPv6, bool bEx);
  void CopyClusterHost(int nHostId);
  int FindAttempt(CTAPeerBase* pPeer) const;
  void FailAttempt(size_t nIndex, int nType, int nCode, const std::string& text);
  void Evaluate(bool bForce);
  void Decide(const CTAConnectEvaluator::Outcome& outcome, CTACluster& cluster);
  // Closes and releases every attempt's peer; the chosen one is only released when kept.
  void ReleasePeers(bool bKeepChosen);
  std::string AddrText(const CTAHost& host) const;
  std::string HostLine(const CTAHost& host) const;

  std::recursive_mutex m_lock;
  bool m_bUseBalance = false;
  bool m_bConnectOnly = false;
  bool m_bMadeConnecting = false;
  int m_nTaskMode = connectplan::kDirect;
  std::vector<CTAHostTry> m_tries;
  std::vector<CTAPeer*> m_peers;  // beside m_tries, one reference each
  int m_nChosen = -1;
  std::unique_ptr<CTACluster> m_pCustom;
  std::string m_strISP;
  std::string m_strLoaderInfo;
  // The copies "LoaderInfo" handed out, one per text that was read; a list keeps each in place.
  std::list<std::string> m_loaderInfoCopies;
  DWORD m_dwConnectTimeout = 0;
  INT64 m_nBalanceStart = 0;
  SKEP_PEER_OPT m_peerOpt;
  DWORD m_dwSlideWindow = 0;
  connectplan::IPv6Choice m_ipv6;
};

}  // namespace qor::zediv
