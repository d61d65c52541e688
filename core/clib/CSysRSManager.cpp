#include "clib/CSysRSManager.h"

#include "clib/CAutoLock.h"
#include "clib/ClibFileLog.h"
#include "clib/ClibVerify.h"
#include "clib/IThdCtx.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// GBK texts of the manager.
constexpr char kControlThreadName[] = "\xd6\xd0\xbf\xd8\xcf\xdf\xb3\xcc";  // 中控线程
// 关闭定时器线程时目标线程无响应。
constexpr char kControlThreadUnresponsive[] =
    "\xb9\xd8\xb1\xd5\xb6\xa8\xca\xb1\xc6\xf7\xcf\xdf\xb3\xcc\xca\xb1\xc4\xbf\xb1\xea\xcf\xdf"
    "\xb3\xcc\xce\xde\xcf\xec\xd3\xa6\xa1\xa3";

constexpr int kDaemonPeriodMs = 1000;
constexpr useconds_t kPausePollUs = 50 * 1000;

THDINFO* RecordOf(IThdCtx* pCtx) { return pCtx ? pCtx->GetThreadInfo() : nullptr; }

// The manager's file-log line (no line end added).
void LogToFile(LPCSTR lpszText) { clibLogToFile("%s", lpszText); }

}  // namespace

CSysRSManager::CSysRSManager(LPCSTR lpszHomePath)
    : m_aLevels{INDICATOR_LV("CORE:Sockets"),  INDICATOR_LV("CORE:Handles"),  INDICATOR_LV("CORE:Threads"),
                INDICATOR_LV("CORE:SThreads"), INDICATOR_LV("CORE:RThreads"), INDICATOR_LV("CORE:NThreads"),
                INDICATOR_LV("CORE:CThreads"), INDICATOR_LV("CORE:PThreads"), INDICATOR_LV("CORE:AppCall")},
      m_aFlows{INDICATOR_FLOW("CORE:AppCallRCV"),   INDICATOR_FLOW("CORE:AppCallXMT"),
               INDICATOR_FLOW("CORE:AppCallPI"),    INDICATOR_FLOW("CORE:AppCallPO"),
               INDICATOR_FLOW("NIO:E0:RecvdBytes"), INDICATOR_FLOW("NIO:E0:SentBytes"),
               INDICATOR_FLOW("NIO:E1:RecvdBytes"), INDICATOR_FLOW("NIO:E1:SentBytes")},
      m_ctlThread(1, kControlThreadName) {
  if (lpszHomePath) std::snprintf(m_szHomePath, sizeof(m_szHomePath), "%s", lpszHomePath);
  clibInitCriticalSection(FALSE, &m_csMain);
  for (INDICATOR_LV& level : m_aLevels) AddIndicator(&level);
  for (INDICATOR_FLOW& flow : m_aFlows) AddIndicator(&flow);
}

CSysRSManager::~CSysRSManager() {
  // The owner should have stopped the control thread; a daemon left running would tick on
  // a destroyed manager, so it is stopped here as a last resort.
  if (m_ctlThread.m_info.hThread) StopControlThread(-1);
  DestroyTierHeaps();
  while (!m_lstHooks.IsEmpty()) delete static_cast<THREADHOOK*>(m_lstHooks.RemoveHead());
  while (!m_lstClosing.IsEmpty()) CloseHandle(m_lstClosing.RemoveHead());
  DeleteCriticalSection(&m_csMain);
}

// ---- Control thread ---------------------------------------------------------------------

BOOL CSysRSManager::StartControlThread() {
  return CreateThread(&m_ctlThread.m_info, &CSysRSManager::DaemonRoutine, this);
}

BOOL CSysRSManager::StopControlThread(int nSeconds) {
  if (!m_ctlThread.Stop(this, nSeconds)) LogToFile(kControlThreadUnresponsive);
  return TRUE;
}

void* CSysRSManager::DaemonRoutine(void* lpParam) {
  auto* self = static_cast<CSysRSManager*>(lpParam);
  CLiteThread& thread = self->m_ctlThread;
  CThdCtx ctx(self, &thread.m_info, &thread);
  self->ThreadBegin(&ctx);
  self->SetThreadIdle(&ctx);
  // Ticks once a second, measured from the end of the previous tick; a signal (stop or
  // wake-up) ends the loop.
  while (!thread.m_evWake.WaitEvent(kDaemonPeriodMs)) {
    self->BeginThreadWork(&ctx, 0, "<RSM.Daemon>");
    self->DaemonTick();
    self->EndThreadWork(&ctx);
    self->SetThreadIdle(&ctx);
  }
  self->ThreadEnd(&ctx);
  thread.m_evExit.SetEvent(FALSE, 1);
  return nullptr;
}

void CSysRSManager::DaemonTick() {
  UpdateIndicators();
  UpdateSystemFigures();
  DropEndedThreads();
}

void CSysRSManager::DropEndedThreads() {
  CAutoLock lock(&m_csMain);
  for (POSITION pos = m_lstClosing.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    LPVOID hHandle = m_lstClosing.GetNext(pos);
    if (clibThreadHasEnded(reinterpret_cast<CLIBTHREAD>(hHandle))) m_lstClosing.RemoveAt(cur);
  }
}

int CSysRSManager::GetClosingHandleCount() {
  CAutoLock lock(&m_csMain);
  return m_lstClosing.GetCount();
}

// ---- Thread registry ----------------------------------------------------------------------

BOOL CSysRSManager::CreateThread(THDINFO* pInfo, LPCLIB_THREAD_ROUTINE lpRoutine, void* lpParam) {
  if (!pInfo || !lpRoutine) return FALSE;
  clib::AtomicStore(pInfo->tmLastActive, clibGetCurrentTimeMs());
  CLIBTHREAD hThread = 0;
  if (!clibCreateThread(lpRoutine, lpParam, &hThread)) return FALSE;
  CAutoLock lock(&m_csMain);
  pInfo->hThread = hThread;
  pInfo->nThreadId = static_cast<UINT64>(hThread);
  m_lstThreads.AddTail(pInfo);
  return TRUE;
}

void CSysRSManager::AbandonThread(THDINFO* pInfo, int nExitCode) {
  if (!pInfo || !pInfo->hThread) return;
  CLIBTHREAD hThread = pInfo->hThread;
  {
    CAutoLock lock(&m_csMain);
    m_lstThreads.Remove(pInfo);
  }
  // Nobody will join it: detached, the thread's resources go back when it ends by itself.
  pthread_detach(hThread);
  AddClosingHandle(hThread, nExitCode);
  pInfo->hThread = 0;
}

void CSysRSManager::JoinThread(THDINFO* pInfo) {
  if (!pInfo || !pInfo->hThread) return;
  clibJoinThread(pInfo->hThread, nullptr);
  {
    CAutoLock lock(&m_csMain);
    m_lstThreads.Remove(pInfo);
  }
  pInfo->bOwnerFlag = 0;
  pInfo->nThreadId = 0;
  clib::AtomicStore(pInfo->tmLastActive, 0);
  pInfo->hThread = 0;
}

POSITION CSysRSManager::GetFirstThreadPosition() { return m_lstThreads.GetHeadPosition(); }

THDINFO* CSysRSManager::GetNextThread(POSITION& pos) {
  if (!pos) return nullptr;
  return static_cast<THDINFO*>(m_lstThreads.GetNext(pos));
}

void CSysRSManager::AddClosingHandle(CLIBTHREAD hThread, int) {
  CAutoLock lock(&m_csMain);
  m_lstClosing.AddTail(reinterpret_cast<LPVOID>(hThread));
}

// ---- Thread activity protocol ---------------------------------------------------------

void CSysRSManager::SetThreadIdle(IThdCtx* pCtx) {
  if (THDINFO* pInfo = RecordOf(pCtx)) clib::AtomicStore(pInfo->bBusy, 0);
}

void CSysRSManager::TouchThread(IThdCtx* pCtx) {
  if (THDINFO* pInfo = RecordOf(pCtx)) clib::AtomicStore(pInfo->tmLastActive, clibGetCurrentTimeMs());
}

INDICATOR_LV* CSysRSManager::KindIndicator(int nKind) {
  switch (nKind) {
  case 5: return &m_aLevels[3];  // CORE:SThreads
  case 6: return &m_aLevels[4];  // CORE:RThreads
  case 3: return &m_aLevels[5];  // CORE:NThreads
  case 7: return &m_aLevels[6];  // CORE:CThreads
  case 4: return &m_aLevels[7];  // CORE:PThreads
  default: return nullptr;
  }
}

void CSysRSManager::BeginThreadWork(IThdCtx* pCtx, WORD wCode, LPCSTR lpszLabel) {
  THDINFO* pInfo = RecordOf(pCtx);
  if (!pInfo) return;
  // A paused thread holds here, between two pieces of work, without any lock.
  while (clib::AtomicLoad(pInfo->bMonitored) != 0 && clib::AtomicLoad(pInfo->bPauseRequest) != 0) usleep(kPausePollUs);
  INT64 now = clibGetCurrentTimeMs();
  clib::AtomicStore(pInfo->tmLastActive, now);
  if (THDGROUP* pGroup = pInfo->pGroup) {
    LONG nRunning = InterlockedIncrement(&pGroup->nRunning);
    LONG nPeak = clib::AtomicLoad(pGroup->nPeak);
    while (nRunning > nPeak && InterlockedCompareExchange(&pGroup->nPeak, nRunning, nPeak) != nPeak)
      nPeak = clib::AtomicLoad(pGroup->nPeak);
  }
  m_aLevels[2].Raise();  // CORE:Threads
  if (INDICATOR_LV* pKind = KindIndicator(pInfo->nKind)) pKind->Raise();
  pInfo->tmWorkStart = now;
  pInfo->anWorkValues[0] = pInfo->anWorkValues[1] = 0;
  pInfo->wWorkCode = wCode;
  std::snprintf(pInfo->szWorkLabel, sizeof(pInfo->szWorkLabel), "%s", lpszLabel ? lpszLabel : "");
  pInfo->anWorkInts[0] = pInfo->anWorkInts[1] = pInfo->anWorkInts[2] = 0;
  clib::AtomicStore(pInfo->bBusy, 1);
  pCtx->OnBeginWork();
}

void CSysRSManager::EndThreadWork(IThdCtx* pCtx) {
  THDINFO* pInfo = RecordOf(pCtx);
  if (!pInfo) return;
  pCtx->OnEndWork();
  if (pInfo->pGroup) InterlockedDecrement(&pInfo->pGroup->nRunning);
  m_aLevels[2].Lower();
  if (INDICATOR_LV* pKind = KindIndicator(pInfo->nKind)) pKind->Lower();
}

void CSysRSManager::ThreadBegin(IThdCtx* pCtx) {
  if (pCtx) pCtx->OnThreadBegin();
  for (POSITION pos = m_lstHooks.GetHeadPosition(); pos;) {
    auto* pHook = static_cast<THREADHOOK*>(m_lstHooks.GetNext(pos));
    if (pHook->lpBegin) pHook->lpBegin(pHook->lpUserData);
  }
}

void CSysRSManager::ThreadEnd(IThdCtx* pCtx) {
  for (POSITION pos = m_lstHooks.GetHeadPosition(); pos;) {
    auto* pHook = static_cast<THREADHOOK*>(m_lstHooks.GetNext(pos));
    if (pHook->lpEnd) pHook->lpEnd(pHook->lpUserData);
  }
  if (pCtx) pCtx->OnThreadEnd();
}

// ---- Thread hooks -----------------------------------------------------------------------

CSysRSManager::THREADHOOK* CSysRSManager::FindHook(LPCSTR lpszName, POSITION* pPos) {
  for (POSITION pos = m_lstHooks.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    auto* pHook = static_cast<THREADHOOK*>(m_lstHooks.GetNext(pos));
    if (strcasecmp(pHook->strName, lpszName ? lpszName : "") == 0) {
      if (pPos) *pPos = cur;
      return pHook;
    }
  }
  return nullptr;
}

BOOL CSysRSManager::AddThreadHook(LPCSTR lpszName, void* lpUserData, LPCLIB_THREAD_HOOK lpBegin,
                                  LPCLIB_THREAD_HOOK lpEnd) {
  if (FindHook(lpszName, nullptr)) return FALSE;
  auto* pHook = new THREADHOOK{TClibStr(lpszName ? lpszName : ""), lpUserData, lpBegin, lpEnd};
  m_lstHooks.AddTail(pHook);
  return TRUE;
}

BOOL CSysRSManager::RemoveThreadHook(LPCSTR lpszName) {
  POSITION pos = nullptr;
  THREADHOOK* pHook = FindHook(lpszName, &pos);
  if (!pHook) return FALSE;
  m_lstHooks.RemoveAt(pos);
  delete pHook;
  return TRUE;
}

// ---- Requests by thread identity --------------------------------------------------------

THDINFO* CSysRSManager::FindMonitoredThread(UINT64 nThreadId) {
  for (POSITION pos = m_lstThreads.GetHeadPosition(); pos;) {
    auto* pInfo = static_cast<THDINFO*>(m_lstThreads.GetNext(pos));
    if (pInfo->nThreadId == nThreadId && clib::AtomicLoad(pInfo->bMonitored) != 0) return pInfo;
  }
  return nullptr;
}

void CSysRSManager::PauseThread(UINT64 nThreadId) {
  CAutoLock lock(&m_csMain);
  if (THDINFO* pInfo = FindMonitoredThread(nThreadId)) clib::AtomicStore(pInfo->bPauseRequest, 1);
}

void CSysRSManager::MarkThread(UINT64 nThreadId) {
  CAutoLock lock(&m_csMain);
  if (THDINFO* pInfo = FindMonitoredThread(nThreadId)) clib::AtomicStore(pInfo->bMark, 1);
}

void CSysRSManager::ResumeThread(UINT64 nThreadId) {
  CAutoLock lock(&m_csMain);
  if (THDINFO* pInfo = FindMonitoredThread(nThreadId)) {
    clib::AtomicStore(pInfo->bPauseRequest, 0);
    clib::AtomicStore(pInfo->bMark, 0);
  }
}
