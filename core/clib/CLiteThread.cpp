#include "clib/CLiteThread.h"

#include "clib/ClibVerify.h"
#include "clib/ISysRSManager6.h"

#include <cstdio>
#include <cstring>

void clibInitThreadInfo(THDINFO* pInfo, int nKind, LPCSTR lpszName) {
  std::memset(static_cast<void*>(pInfo), 0, sizeof(*pInfo));
  pInfo->nKind = nKind;
  if (lpszName) std::snprintf(pInfo->szName, sizeof(pInfo->szName), "%s", lpszName);
  pInfo->bMonitored = 1;
  pInfo->cbSize = THDINFO::kRecordSize;
}

namespace {

// The stop sequence shared by both flavours; the events differ.
template <typename SignalWake, typename WaitExit, typename ResetEvents>
BOOL StopThread(ISysRSManager6* pISysRSManager, THDINFO* pInfo, int nSeconds, SignalWake signalWake, WaitExit waitExit,
                ResetEvents resetEvents) {
  CLIBVERIFY(pISysRSManager != NULL);
  if (!pISysRSManager) return FALSE;
  if (!pInfo->hThread) return TRUE;
  signalWake();
  BOOL bAbandoned = FALSE;
  // Seconds beyond what a millisecond count holds are a wait without a useful limit.
  INT64 nMs = static_cast<INT64>(nSeconds) * 1000;
  if (nMs > 0x7FFFFFFF) nMs = 0x7FFFFFFF;
  if (nSeconds != 0 && nSeconds != -1 && !waitExit(static_cast<int>(nMs))) {
    pISysRSManager->AbandonThread(pInfo, -1);
    bAbandoned = TRUE;
  } else {
    pISysRSManager->JoinThread(pInfo);
  }
  resetEvents();
  pInfo->hThread = 0;
  return bAbandoned ? FALSE : TRUE;
}

}  // namespace

CLiteThread::CLiteThread(int nKind, LPCSTR lpszName, CMultiEvent* pWaker) : m_pWaker(pWaker) {
  clibInitThreadInfo(&m_info, nKind, lpszName);
}

BOOL CLiteThread::Start(ISysRSManager6* pISysRSManager, LPCLIB_THREAD_ROUTINE lpRoutine, void* lpParam) {
  CLIBVERIFY(pISysRSManager != NULL);
  if (!pISysRSManager) return FALSE;
  return pISysRSManager->CreateThread(&m_info, lpRoutine, lpParam);
}

BOOL CLiteThread::Stop(ISysRSManager6* pISysRSManager, int nSeconds) {
  return StopThread(
      pISysRSManager, &m_info, nSeconds, [this] { m_evWake.SetEvent(FALSE, 1); },
      [this](int nMs) { return m_evExit.WaitEvent(nMs) != FALSE; },
      [this] {
        m_evExit.ResetEvent();
        m_evWake.ResetEvent();
      });
}

void CLiteThread::Wakeup() {
  if (m_pWaker)
    m_pWaker->SetEvent(0, TRUE, 1);
  else
    m_evWake.SetEvent(TRUE, 1);
}

CLiteThreadEx::CLiteThreadEx(int nExitSlots, int nWakeSlots, BYTE cFlag, int nKind, LPCSTR lpszName)
    : m_evExit(nExitSlots, cFlag), m_evWake(nWakeSlots, cFlag) {
  clibInitThreadInfo(&m_info, nKind, lpszName);
}

BOOL CLiteThreadEx::Start(ISysRSManager6* pISysRSManager, LPCLIB_THREAD_ROUTINE lpRoutine, void* lpParam) {
  CLIBVERIFY(pISysRSManager != NULL);
  if (!pISysRSManager) return FALSE;
  return pISysRSManager->CreateThread(&m_info, lpRoutine, lpParam);
}

BOOL CLiteThreadEx::Stop(ISysRSManager6* pISysRSManager, int nSeconds) {
  return StopThread(
      pISysRSManager, &m_info, nSeconds, [this] { m_evWake.SetEvent(0, FALSE, 1); },
      [this](int nMs) { return m_evExit.WaitEvent(0, nMs) != FALSE; },
      [this] {
        m_evExit.ConsumeEvent(0);
        m_evWake.ConsumeEvent(0);
      });
}
