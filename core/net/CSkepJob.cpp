/*
 * Carries a job from creation to its single completion, with atomic counters in place of a lock.
 * Each public completion call first claims the job through BeginCompletion, and those that carry a
 * result then write the error fields. PostCompletion passes the job to the model, or parks it
 * while a hold is in place. OnCompleted makes the delivery and gives up the reference an
 * asynchronous job holds on itself.
 */
#include "net/CSkepJob.h"

#include "net/CSkepClient.h"
#include "net/CSkepPeer.h"

#include <cstdio>

CSkepJob::CSkepJob(CSkepCliModel* pModel, DWORD dwKind, DWORD dwFlags, UINT64 u64User)
    : m_pModel(pModel), m_dwKind(dwKind), m_dwFlags(dwFlags), m_u64User(u64User) {
  // A waiter rules out asynchronous delivery: flags 3 become 2, and no self reference is taken
  // below.
  if (m_dwFlags & kSyncWaiter) {
    m_dwFlags &= ~kAsync;
    m_pWaiter = std::make_unique<CSingleEvent>();
  }
  // An asynchronous job starts with a count of 2, the creator's reference and its own, which
  // OnCompleted drops.
  if (m_dwFlags & kAsync) m_nRefCount.fetch_add(1);
}

CSkepJob::~CSkepJob() { SetClientPeer(nullptr, nullptr); }

// The new objects are referenced before the old ones are dropped, so setting the same client again
// cannot bring its count to zero on the way.
void CSkepJob::SetClientPeer(CSkepClient* pClient, CSkepPeer* pPeer) {
  if (pClient != nullptr) pClient->AddRef(__FILE__, __LINE__);
  if (pPeer != nullptr) pPeer->AddRefCaller();
  CSkepClient* pOldClient = m_pClient;
  CSkepPeer* pOldPeer = m_pPeer;
  m_pClient = pClient;
  m_pPeer = pPeer;
  if (pClient != nullptr) {
    SetRoutingIndex(static_cast<LONG>(pClient->GetRoutingIndex()));
  } else if (pPeer != nullptr) {
    SetRoutingIndex(static_cast<LONG>(pPeer->GetRoutingIndex()));
  }
  if (pOldClient != nullptr) pOldClient->DelRef(__FILE__, __LINE__);
  if (pOldPeer != nullptr) pOldPeer->DelRefCaller();
}

LONG CSkepJob::AddRef(LPCSTR /*lpszFile*/, int /*nLine*/) { return m_nRefCount.fetch_add(1) + 1; }

LONG CSkepJob::DelRef(LPCSTR /*lpszFile*/, int /*nLine*/) {
  // The count left is kept in a local because Destroy may delete this object before the return.
  const LONG nLeft = m_nRefCount.fetch_sub(1) - 1;
  if (nLeft == 0) Destroy();
  return nLeft;
}

void CSkepJob::Reinitialize(CSkepCliModel* pModel, DWORD dwKind, DWORD dwFlags, UINT64 u64User) {
  const bool bWasAsync = (m_dwFlags & kAsync) != 0;
  const bool bAsync = (dwFlags & kAsync) != 0;
  m_pModel = pModel;
  m_dwKind = dwKind;
  m_dwFlags = dwFlags;
  m_u64User = u64User;
  if (bAsync && !bWasAsync) AddRef(__FILE__, __LINE__);
  // Dropping the self reference comes last, since it may destroy the job.
  if (!bAsync && bWasAsync) DelRef(__FILE__, __LINE__);
}

void CSkepJob::ModifyFlags(DWORD dwClear, DWORD dwSet) {
  const DWORD dwOld = m_dwFlags;
  // Set bits win over cleared ones, and kSyncWaiter cannot be changed here because the waiter is
  // made only in the constructor. Flags 0x05 with clear 0x01 and set 0x08 give 0x0C, which also
  // drops the self reference.
  const DWORD dwNew =
      (dwSet & ~static_cast<DWORD>(kSyncWaiter)) | (dwOld & ~(dwClear & ~static_cast<DWORD>(kSyncWaiter)));
  m_dwFlags = dwNew;
  if ((dwNew & kAsync) && !(dwOld & kAsync)) AddRef(__FILE__, __LINE__);
  if (!(dwNew & kAsync) && (dwOld & kAsync)) DelRef(__FILE__, __LINE__);
}

void CSkepJob::PostPendingEvent(DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) {
  // The job enters the pending list first, as a worker may handle the event before this call
  // returns.
  m_pModel->EnterPendingJob(this);
  m_pModel->PostJobEvent(this, dwEvent, u64Value1, u64Value2);
}

void CSkepJob::PostEvent(DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) {
  m_pModel->PostJobEvent(this, dwEvent, u64Value1, u64Value2);
}

bool CSkepJob::BeginCompletion() { return m_dwCompletions.fetch_add(1) == 0; }

void CSkepJob::PostCompletion() {
  int nHeld = 1;
  // Only the step from 1 to 2 parks the completion; ReleaseCompletion then posts it.
  if (m_nCompletionHold.compare_exchange_strong(nHeld, 2)) return;
  m_pModel->PostCompletedJob(this);
}

void CSkepJob::HoldCompletion() {
  // A hold already in place, perhaps with a completion waiting, stays as it is.
  int nFree = 0;
  m_nCompletionHold.compare_exchange_strong(nFree, 1);
}

void CSkepJob::ReleaseCompletion() {
  if (m_nCompletionHold.exchange(0) == 2) m_pModel->PostCompletedJob(this);
}

void CSkepJob::SetError(DWORD dwType, DWORD dwCode, LPCSTR lpszFormat, va_list args) {
  m_dwErrType = dwType;
  m_dwErrCode = dwCode;
  if (lpszFormat == nullptr) {
    m_szErrText[0] = 0;
    return;
  }
  std::vsnprintf(m_szErrText, sizeof(m_szErrText), lpszFormat, args);
  m_szErrText[kErrorTextSize - 1] = 0;
}

void CSkepJob::SetJobError(DWORD dwType, DWORD dwCode, LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  SetError(dwType, dwCode, lpszFormat, args);
  va_end(args);
}

void CSkepJob::CompleteWithError(DWORD dwCode, LPCSTR lpszFormat, ...) {
  // The claim comes before SetError, so a losing call cannot overwrite the winner's result.
  if (!BeginCompletion()) return;
  va_list args;
  va_start(args, lpszFormat);
  SetError(SKEP_ERRT_JOB, dwCode, lpszFormat, args);
  va_end(args);
  PostCompletion();
}

void CSkepJob::CompleteWithResult(DWORD dwType, DWORD dwCode, LPCSTR lpszFormat, ...) {
  if (!BeginCompletion()) return;
  va_list args;
  va_start(args, lpszFormat);
  SetError(dwType, dwCode, lpszFormat, args);
  va_end(args);
  PostCompletion();
}

void CSkepJob::CompleteWithCode(DWORD dwCode, LPCSTR lpszFormat, ...) {
  if (!BeginCompletion()) return;
  va_list args;
  va_start(args, lpszFormat);
  SetError(SKEP_ERRT_NONE, dwCode, lpszFormat, args);
  va_end(args);
  PostCompletion();
}

void CSkepJob::CompleteWithText(LPCSTR lpszFormat, ...) {
  if (!BeginCompletion()) return;
  va_list args;
  va_start(args, lpszFormat);
  SetError(SKEP_ERRT_NONE, 0, lpszFormat, args);
  va_end(args);
  PostCompletion();
}

// Leaves the error fields alone, so a result set earlier by SetJobError is what the receiver
// reads.
void CSkepJob::CompleteJob() {
  if (!BeginCompletion()) return;
  PostCompletion();
}

// Delivers on the calling thread and bypasses any hold.
void CSkepJob::CompleteAtCleanup() {
  if (!BeginCompletion()) return;
  ReservedJobHook();
  OnCompleted();
}

void CSkepJob::OnCompleted() {
  m_bDone = 1;
  // This extra reference keeps the job alive through the hook and the waiter's wake-up: a count of
  // 1 goes to 2, the self reference takes it back to 1, and the last line to 0.
  AddRef(__FILE__, __LINE__);
  if (m_dwFlags & kAsync) {
    m_pModel->OnAsyncJobCompleted(this);
    DelRef(__FILE__, __LINE__);
  } else {
    m_pModel->OnSyncJobCompleted(this);
    if (m_pWaiter) m_pWaiter->SetEvent(TRUE);
  }
  DelRef(__FILE__, __LINE__);
}

BOOL CSkepJob::WaitCompleted(int nTimeoutMs) {
  if (!m_pWaiter) return FALSE;
  if (!m_pWaiter->WaitEvent(nTimeoutMs)) return FALSE;
  m_pWaiter->SetEvent(TRUE);  // keep it set for later waits: the job completes once
  return TRUE;
}
