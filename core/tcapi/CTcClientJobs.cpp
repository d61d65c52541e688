// The jobs a TC client makes (connect, login, re-login, logout, calls, heartbeats) through
// the model's job factory, its reconnect start, and the keep-alive half of its timer.

#include "net/CSkepJob.h"
#include "net/CSkepPeer.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcJob.h"
#include "tcapi/CTcPeer.h"

namespace {

constexpr DWORD kSync = CSkepJob::kSyncWaiter;
constexpr DWORD kAsync = CSkepJob::kAsync;

}  // namespace

// Every job a client makes skips the jobs' own reconnect check (TC flag bit 2).
CSkepJob* CTcClient::MakeJob(TC_JOB_ORDER order) {
  order.dwTcFlags |= CTcJob::kNoConnCheck;
  return m_pTcModel->MakeJob(this, order);
}

bool CTcClient::CanRelogin() {
  const int s = m_nState.load();
  return GetTcPeer() == nullptr && m_bReconnEnabled && (s == kLost || s == kClosedOnRequest || s == kReloginFailed);
}

CSkepJob* CTcClient::CreateConnectJob(UINT64 u64User, DWORD dwTcFlags) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return MakeJob({.dwKind = CTcJob::kConnect, .dwSkepFlags = kSync, .u64User = u64User, .dwTcFlags = dwTcFlags});
}

CSkepJob* CTcClient::CreateLoginJob(const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return MakeJob(
      {.dwKind = CTcJob::kLogin, .dwSkepFlags = kSync, .pParams = pParams, .u64User = u64User, .dwTcFlags = dwTcFlags});
}

CSkepJob* CTcClient::CreateReloginJob(const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!CanRelogin()) return nullptr;
  return MakeJob({.dwKind = CTcJob::kRelogin,
                  .dwSkepFlags = kSync,
                  .pParams = pParams,
                  .u64User = u64User,
                  .dwTcFlags = dwTcFlags});
}

CSkepJob* CTcClient::CreateLogoutJob(const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return MakeJob({.dwKind = CTcJob::kLogout,
                  .dwSkepFlags = kSync,
                  .pParams = pParams,
                  .u64User = u64User,
                  .dwTcFlags = dwTcFlags});
}

CSkepJob* CTcClient::CreateCallJob(DWORD dwRequestValue, BYTE cFuncType, WORD wFuncId, DWORD dwSkepFlags,
                                   const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags) {
  const DWORD dwKind = (dwTcFlags & CTcJob::kRawFlag) != 0 ? CTcJob::kRawCall
      : (dwTcFlags & CTcJob::kSimpleFlag) != 0             ? CTcJob::kSimpleCall
                                                           : CTcJob::kFunctionCall;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return MakeJob({dwKind, dwRequestValue, cFuncType, wFuncId, dwSkepFlags, pParams, u64User, dwTcFlags});
}

CSkepJob* CTcClient::CreateAsyncReloginJob() { return MakeJob({.dwKind = CTcJob::kRelogin, .dwSkepFlags = kAsync}); }

bool CTcClient::TryReconnect(int nKind, INT64 tNow) {
  if (!CanReconnect(nKind, tNow)) return false;
  m_pTcModel->NotifyReconnectStart(this, nKind);
  CSkepJob* pJob = CreateAsyncReloginJob();
  if (pJob == nullptr) return false;
  pJob->DelRef();  // the job runs by itself
  return true;
}

// A heartbeat goes out when the peer has been idle for the span and none is waiting for its
// answer; a peer that has heard nothing for twice the span and a second is given up.
void CTcClient::KeepAlive(INT64 nNowMs) {
  const INT64 tNow = nNowMs / 1000;
  const INT64 nSpan = m_pTcModel->m_nHeartBeatSpan;
  auto takePeer = [this]() -> CSkepPeer* {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const int s = m_nState.load();
    if (s != kLoggedIn && s != kLoggingIn && s != kRelogging && s != kLoggingOut) return nullptr;
    return GetPeer(nullptr);
  };
  CSkepPeer* pPeer = nullptr;
  bool bSend = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    pPeer = takePeer();
    if (pPeer == nullptr) return;
    const bool bDue = m_pTcModel->m_bHeartBeatOnIdle ? nNowMs - pPeer->GetLastSendTime() >= nSpan * 1000
                                                     : tNow - pPeer->m_tLastHeartBeat.load() >= nSpan;
    if (bDue && (!m_pTcModel->m_bHeartBeatJustNoQueue || pPeer->GetInFlightCount() == 0)) {
      pPeer->m_tLastHeartBeat = tNow;
      // One heartbeat at a time: a raise over a waiting one is taken back.
      if (pPeer->m_nHeartBeatsOut.fetch_add(1) != 0) {
        pPeer->m_nHeartBeatsOut.fetch_sub(1);
      } else {
        bSend = true;
      }
    }
  }
  if (bSend) {
    CSkepJob* pJob = MakeJob({.dwKind = CTcJob::kHeartBeat, .dwSkepFlags = kAsync});
    if (pJob != nullptr) {
      pJob->DelRef();
    } else {
      pPeer->m_nHeartBeatsOut.fetch_sub(1);  // nothing went out: nothing to wait for
    }
  }
  pPeer->DelRefCaller();

  pPeer = takePeer();
  if (pPeer == nullptr) return;
  if (!m_pTcModel->m_bKeepSilentPeers && nNowMs - pPeer->GetLastRecvTime() > nSpan * 2000 + 1000) {
    pPeer->Close(2, 21, nullptr, FALSE);
  }
  pPeer->DelRefCaller();
}

BOOL CTcClient::FindServerEntry(LPCSTR lpszText, BYTE* pbKind, WORD* pwValue, BYTE* pbByte38, BYTE* pbByte39) {
  CSkepPeer* pPeer = GetPeer(nullptr);
  auto* pTcPeer = dynamic_cast<CTcPeer*>(pPeer);
  const BOOL bFound =
      pTcPeer != nullptr ? pTcPeer->FindPrefixValues(lpszText, pbKind, pwValue, pbByte38, pbByte39) : FALSE;
  if (pPeer != nullptr) pPeer->DelRefCaller();
  return bFound;
}
