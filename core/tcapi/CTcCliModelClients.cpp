// The clients of the TC client model, the notifications they raise and their automatic
// reconnection: at once for each client that needs it, or queued and handled by the sweep
// on the owner's thread. Lists are copied with references under the lock and worked on
// after it, so no owner callback runs while the lock is held.

#include "foundation/Secret.h"
#include "net/CSkepJob.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcJob.h"

#include <algorithm>
#include <array>

// Keeps the list of clients, passes their state changes to the owner as numbered client events,
// and turns lost connections into re-login jobs. RequestReconnect and CheckReconnects both ask the
// client's CanReconnect first, then either start a job directly or, in queued mode, leave the work
// to RunReconnectSweep. One lock, m_csClients, guards the client list, the queued notices, and the
// running and ended job lists. Each pointer in those lists owns a reference, so whoever removes an
// entry must also drop it. A job finished in queued mode waits in the ended list until a sweep
// reports and releases it.
CTcClient* CTcCliModel::CreateClient(DWORD dwOptions) {
  auto* pClient = new CTcClient(this, dwOptions);
  std::lock_guard<std::mutex> lock(m_csClients);
  m_lstClients.push_back(pClient);
  return pClient;
}

CTcClient* CTcCliModel::CreateClientLike(DWORD dwOptions, CTcClient* pOther) {
  CTcClient* pClient = CreateClient(dwOptions);
  if (pOther != nullptr) pClient->CopySettings(*pOther);
  return pClient;
}

BOOL CTcCliModel::GetClientConnParams(CTcClient* pClient, CLIB_CONN_TEXT* pConnText, CLIB_CONN_FLAGS* pConnFlags) {
  if (pClient == nullptr) return FALSE;
  if (pConnText != nullptr) {
    // The connection text passes through a Secret buffer, so this temporary copy is wiped when the
    // block ends; a plain array would leave it on the stack.
    platform::Secret<std::array<char, CTcClient::kConnTextSize>> text;
    pClient->GetSecretText(3, text->data(), CTcClient::kConnTextSize);
    clibSetConnText(pConnText, text->data());
  }
  if (pConnFlags != nullptr) clibCopyConnFlags(pConnFlags, &pClient->GetLastClient()->GetConnFlags());
  return TRUE;
}

void CTcCliModel::InstallJobFactories() {
  m_jobFactory = [this](CTcClient* pClient, const TC_JOB_ORDER& order) -> CSkepJob* {
    return new CTcJob(this, pClient, order.dwKind, order.dwRequestValue, order.cFuncType, order.wFuncId, order.pParams,
                      order.dwTcFlags, order.dwSkepFlags, order.u64User);
  };
  // The kind is ignored here: every kind gets the same asynchronous re-login job.
  m_reconnectFactory = [](CTcClient* pClient, int /*nKind*/) { return pClient->CreateAsyncReloginJob(); };
}

void CTcCliModel::SetJobFactory(JobFactory factory) { m_jobFactory = std::move(factory); }

CSkepJob* CTcCliModel::MakeJob(CTcClient* pClient, const TC_JOB_ORDER& order) {
  return m_jobFactory && pClient != nullptr ? m_jobFactory(pClient, order) : nullptr;
}

// Finding the client in the list is what entitles the call to drop the list's reference. The
// pointer is only compared until then, so a second call for the same client returns without
// touching it. Holders of references from GetClients can still keep the object alive afterwards.
void CTcCliModel::DestroyClient(CTcClient* pClient) {
  if (pClient == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_csClients);
    auto it = std::find(m_lstClients.begin(), m_lstClients.end(), pClient);
    if (it == m_lstClients.end()) return;
    m_lstClients.erase(it);
  }
  pClient->DetachPeer();
  pClient->DelRef();
}

std::vector<CTcClient*> CTcCliModel::GetClients() {
  std::lock_guard<std::mutex> lock(m_csClients);
  // The references are taken under the lock; otherwise DestroyClient could drop the last one
  // between the copy and the AddRef.
  for (CTcClient* pClient : m_lstClients) pClient->AddRef();
  return m_lstClients;
}

void CTcCliModel::ReleaseAll(std::vector<CTcClient*>& clients) {
  for (CTcClient* pClient : clients) pClient->DelRef();
  clients.clear();
}

void CTcCliModel::NotifyClientState(CTcClient* pClient, int nOld, int nNew) {
  RaiseClientEvent(pClient, 0, nOld, nNew);
}

void CTcCliModel::OnPeerBroken(CTcClient* pClient, int nOldState, BYTE bRequested, DWORD dwCloseKind,
                               DWORD dwCloseCode) {
  if (pClient == nullptr) return;
  RaiseClientEvent(pClient, 1, dwCloseKind, dwCloseCode);
  RaiseClientEvent(pClient, 2, nOldState, bRequested);
  // Events 1 and 2 go out in either mode, but a notice is queued only for a started model in
  // queued mode, and not when the connection broke during login.
  if (!m_bReconnQueued || !m_bStarted || nOldState == CTcClient::kLoggingIn) return;
  // This reference travels with the notice and is dropped in step 1 of the sweep.
  pClient->AddRef();
  std::lock_guard<std::mutex> lock(m_csClients);
  m_queNotices.push_back({pClient, 13, static_cast<DWORD>(nOldState), bRequested, dwCloseKind, dwCloseCode});
}

void CTcCliModel::OnReconnectSucceeded(CTcClient* pClient, CSkepJob* pJob, int nCount) {
  RaiseClientEvent(pClient, 3, nCount, 0);
  if (!m_bReconnQueued || !m_bStarted || pJob == nullptr) return;
  // The ended list needs its own reference, separate from the creation reference the running list
  // may hold; step 6 of the sweep drops both.
  pJob->AddRef();
  std::lock_guard<std::mutex> lock(m_csClients);
  m_lstReconnEndJobs.push_back(pJob);
}

void CTcCliModel::OnReconnectFailed(CTcClient* pClient, CSkepJob* pJob, int nCount) {
  // A limit of 0 means no limit. With the default of 3, a count of 2 reports 0 and a count of 3
  // reports 1; the flag only informs the owner and stops nothing here.
  const bool bLimit = m_nReconnLimit != 0 && nCount >= m_nReconnLimit;
  RaiseClientEvent(pClient, 4, nCount, bLimit ? 1 : 0);
  if (!m_bReconnQueued || !m_bStarted || pJob == nullptr) return;
  pJob->AddRef();
  std::lock_guard<std::mutex> lock(m_csClients);
  m_lstReconnEndJobs.push_back(pJob);
}

void CTcCliModel::NotifyReconnectStart(CTcClient* pClient, int nKind) {
  int nIgnored = 0;
  RaiseClientEvent(pClient, 5, nKind, reinterpret_cast<INT_PTR>(&nIgnored));
}

// Raises event 5 and creates the re-login job; the sweep keeps the creation reference in
// its running list, a start at once drops it (the job runs by itself).
void CTcCliModel::StartReconnect(CTcClient* pClient, int nKind, bool bKeep) {
  NotifyReconnectStart(pClient, nKind);
  CSkepJob* pJob = m_reconnectFactory ? m_reconnectFactory(pClient, nKind) : nullptr;
  if (pJob == nullptr) return;
  if (!bKeep) {
    pJob->DelRef();
    return;
  }
  std::lock_guard<std::mutex> lock(m_csClients);
  m_lstReconnRunJobs.push_back(pJob);
}

void CTcCliModel::RequestReconnect(CTcClient* pClient, int nKind, INT64 tNow) {
  if (!m_bStarted || pClient == nullptr) return;
  if (!m_bReconnQueued) {
    if (pClient->CanReconnect(nKind, tNow)) StartReconnect(pClient, nKind, false);
    return;
  }
  // Away from the owner's thread the sweep returns at once, leaving only the request recorded on
  // the client; later sweeps from CheckReconnects test every client again with kind 5.
  if (pClient->CanReconnect(nKind, tNow)) {
    pClient->RequestReconnect();
    RunReconnectSweep(pClient, tNow);
  }
}

void CTcCliModel::CheckReconnects() {
  if (!m_bStarted) return;
  const INT64 tNow = NowSeconds();
  // The periodic test runs at most once in five seconds: after one at 100 the next comes at 105 or
  // later. The sweep below is outside this limit and runs on every call.
  if (tNow >= m_tLastReconnCheck + 5) {
    m_tLastReconnCheck = tNow;
    // Holding takes both flags; either one alone does not suspend the test.
    if (m_bReconnCheck && m_bReconnAllowed && !(m_bReconnHold && m_bReconnHeld)) {
      std::vector<CTcClient*> clients = GetClients();
      for (CTcClient* pClient : clients) {
        if (!pClient->CanReconnect(1, tNow)) continue;
        if (m_bReconnQueued) {
          pClient->RequestReconnect();
        } else {
          StartReconnect(pClient, 1, false);
        }
      }
      ReleaseAll(clients);
    }
  }
  if (m_bReconnQueued) RunReconnectSweep(nullptr, tNow);
}

void CTcCliModel::RunReconnectSweep(CTcClient* pClient, INT64 tNow) {
  // The exchange must come last: if it ran before the other tests, their early return would leave
  // the flag set and block every later sweep. A nested call from an owner callback finds the flag
  // set and leaves before the guard exists, so it cannot clear it.
  if (!m_bStarted || !IsOwnerThread() || m_bSweeping.exchange(true)) return;
  struct SweepEnd {
    std::atomic<bool>& flag;
    ~SweepEnd() { flag = false; }
  } sweepEnd{m_bSweeping};

  // 1. Broken connections reported since the last sweep.
  std::list<Notice> notices;
  {
    std::lock_guard<std::mutex> lock(m_csClients);
    // Swapping empties the queue in one step; notices that arrive during the callbacks wait for
    // the next sweep.
    notices.swap(m_queNotices);
  }
  bool bStop = false;
  for (Notice& n : notices) {
    if (!bStop) {
      BYTE bTakesPart = 0;
      RaiseClientEvent(n.pClient, 12, reinterpret_cast<INT_PTR>(&bTakesPart), 0);
      if (bTakesPart) {
        struct {
          DWORD dwOldState;
          BYTE bRequested;
          DWORD dwCloseKind;
          DWORD dwCloseCode;
          BYTE bStop;
        } record = {n.dwOldState, n.bRequested, n.dwCloseKind, n.dwCloseCode, 0};
        RaiseClientEvent(n.pClient, 13, reinterpret_cast<INT_PTR>(&record), 0);
        bStop = record.bStop != 0;
      }
    }
    // Released even after the owner asked to stop, because the remaining notices still hold
    // references.
    n.pClient->DelRef();
  }
  // A stop skips all later steps, so finished jobs stay in the ended list until another sweep.
  if (bStop) return;

  // 2. The clients that need a re-login now.
  const int nKind = pClient == nullptr ? 5 : 4;
  std::vector<CTcClient*> queue = GetClients();
  for (auto it = queue.begin(); it != queue.end();) {
    CTcClient* p = *it;
    BYTE bTakesPart = 0;
    RaiseClientEvent(p, 12, reinterpret_cast<INT_PTR>(&bTakesPart), 0);
    // Whether or not the owner takes part, only a client that needs a re-login gets one:
    // the others (logged in, logging in) must not be disturbed on every tick.
    if (!p->CanReconnect(nKind, tNow)) {
      p->DelRef();
      it = queue.erase(it);
      continue;
    }
    p->MarkDisconnected(tNow);
    ++it;
  }

  // 3. The owner may drop or skip clients; the rest get a re-login job.
  if (!queue.empty()) {
    struct Entry {
      CTcClient* pClient;
      BYTE bDrop;
      BYTE abZero[6];
    };
    std::vector<Entry> entries;
    entries.reserve(queue.size());
    // The entries take over the queue's references, so each one must be either dropped or moved to
    // the kept list.
    for (CTcClient* p : queue) entries.push_back({p, 0, {}});
    RaiseClientEvent(pClient, 16, reinterpret_cast<INT_PTR>(entries.data()), static_cast<INT_PTR>(entries.size()));
    std::vector<CTcClient*> kept;
    for (const Entry& e : entries) {
      if (e.bDrop) {
        e.pClient->DelRef();
        continue;
      }
      BYTE bSkip = 0;
      RaiseClientEvent(e.pClient, 14, reinterpret_cast<INT_PTR>(&bSkip), 0);
      if (bSkip) {
        e.pClient->DelRef();
        continue;
      }
      StartReconnect(e.pClient, nKind, true);
      kept.push_back(e.pClient);
    }
    // Dropped and skipped clients are already released, so the old queue must not reach
    // ReleaseAll.
    queue.swap(kept);
  }

  // 4. A client that is already being reconnected is still announced.
  if (pClient != nullptr && std::find(queue.begin(), queue.end(), pClient) == queue.end()) {
    std::lock_guard<std::mutex> lock(m_csClients);
    for (CSkepJob* pJob : m_lstReconnRunJobs) {
      if (pJob->GetClient() == pClient) {
        // ReleaseAll drops one reference per queue entry, so this added entry needs its own.
        pClient->AddRef();
        queue.push_back(pClient);
        break;
      }
    }
  }

  // 5. Announce.
  if (!queue.empty()) {
    // The first byte tells the owner whether the sweep was for one client; the owner sets the
    // second to receive event 18 as well.
    BYTE abAnnounce[2] = {static_cast<BYTE>(pClient != nullptr), 0};
    RaiseClientEvent(pClient, 17, reinterpret_cast<INT_PTR>(abAnnounce), 0);
    if (abAnnounce[1]) {
      BYTE abDone[2] = {static_cast<BYTE>(pClient != nullptr), 0};
      RaiseClientEvent(pClient, 18, reinterpret_cast<INT_PTR>(abDone), 0);
    }
  }
  ReleaseAll(queue);

  // 6. Finished re-login jobs.
  std::list<CSkepJob*> ended;
  {
    std::lock_guard<std::mutex> lock(m_csClients);
    ended.swap(m_lstReconnEndJobs);
  }
  for (CSkepJob* pJob : ended) {
    auto* pJobClient = static_cast<CTcClient*>(pJob->GetClient());
    // The outcome is read from the client's counter, not from the job. With a limit of 3, a count
    // of 0 gives neither flag, 2 gives failed only, and 3 gives both.
    const int nCount = pJobClient != nullptr ? pJobClient->GetState8Count() : 0;
    struct {
      CSkepJob* pJob;
      BYTE bFailed;
      BYTE bLimit;
    } record = {pJob, static_cast<BYTE>(nCount != 0),
                static_cast<BYTE>(m_nReconnLimit != 0 && nCount >= m_nReconnLimit)};
    RaiseClientEvent(pJobClient, 15, reinterpret_cast<INT_PTR>(&record), 0);
    bool bWasRunning = false;
    {
      std::lock_guard<std::mutex> lock(m_csClients);
      auto it = std::find(m_lstReconnRunJobs.begin(), m_lstReconnRunJobs.end(), pJob);
      if (it != m_lstReconnRunJobs.end()) {
        m_lstReconnRunJobs.erase(it);
        bWasRunning = true;
      }
    }
    // Only a job found in the running list has that list's reference to give back; the second
    // DelRef is for the ended list.
    if (bWasRunning) pJob->DelRef();
    pJob->DelRef();
  }
}

size_t CTcCliModel::GetPendingNoticeCount() {
  std::lock_guard<std::mutex> lock(m_csClients);
  return m_queNotices.size();
}

size_t CTcCliModel::GetRunningReconnectCount() {
  std::lock_guard<std::mutex> lock(m_csClients);
  return m_lstReconnRunJobs.size();
}
