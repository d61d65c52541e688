#include "appcore/CSStateMachine.h"

#include "clib/CAutoLock.h"

CSStateMachine::CSStateMachine() { clibInitCriticalSection(TRUE, &m_csLock); }

CSStateMachine::CSStateMachine(const SSStateRow* pRows, WORD wCount, int nInitialState) : CSStateMachine() {
  SetStateTable(pRows, wCount, nInitialState);
}

CSStateMachine::~CSStateMachine() {
  {
    CAutoLock lock(&m_csLock);
    m_slots.clear();
  }
  DeleteCriticalSection(&m_csLock);
}

int CSStateMachine::SetStateTable(const SSStateRow* pRows, WORD wCount, int nInitialState) {
  CAutoLock lock(&m_csLock);
  if (m_pRows || !pRows) return SSRet_OK;
  m_pRows = pRows;
  m_wRowCount = wCount;
  m_nState = nInitialState;
  m_slots.assign(wCount, RowSlot());
  for (WORD i = 0; i < wCount; ++i) m_slots[i].bHasQueue = pRows[i].nKind == SSKind_Queued;
  return SSRet_OK;
}

int CSStateMachine::FindRowLocked(int nEvent, int nState) const {
  if (nState == -1) nState = m_nState;
  for (WORD i = 0; i < m_wRowCount; ++i)
    if (m_pRows[i].nEvent == nEvent && m_pRows[i].nState == nState) return i;
  return -1;
}

int CSStateMachine::FindStateRow(int nEvent, int nState) {
  CAutoLock lock(&m_csLock);
  return FindRowLocked(nEvent, nState);
}

void CSStateMachine::SetState(int nState) {
  CAutoLock lock(&m_csLock);
  if (nState == m_nState) return;
  m_nPrevState = m_nState;
  m_nState = nState;
  for (WORD i = 0; i < m_wRowCount; ++i)
    if (m_pRows[i].nKind == SSKind_Once && m_pRows[i].nState == nState) m_slots[i].nFireCount = 0;
}

int CSStateMachine::DispatchEvent(int nEvent, LPVOID pPayload) {
  CAutoLock lock(&m_csLock);
  int nRow = FindRowLocked(nEvent, -1);
  if (nRow < 0) return SSRet_NoRow;
  const SSStateRow& row = m_pRows[nRow];
  if (!row.pHandler) return SSRet_NoHandler;
  if (row.nKind == SSKind_Once && m_slots[nRow].nFireCount != 0) return SSRet_Fired;
  const int nState = m_nState;
  lock.Unlock();

  const int nResult = CallHandler(row.pHandler, nEvent, nState, pPayload);

  lock.Lock(&m_csLock);
  nRow = FindRowLocked(nEvent, -1);
  if (nRow < 0) return SSRet_NoRow;
  ++m_slots[nRow].nFireCount;
  const SSStateRow& now = m_pRows[nRow];
  const SSTransition* pTransition = nullptr;
  for (WORD i = 0; i < now.wTransitionCount && i < 3; ++i) {
    if (now.transitions[i].nResult == nResult) {
      pTransition = &now.transitions[i];
      break;
    }
  }
  if (!pTransition) return SSRet_OK;
  SetState(pTransition->nNextState);
  const int nNextEvent = pTransition->nNextEvent;
  lock.Unlock();

  const int nChain = DispatchEvent(nNextEvent, pPayload);
  if (nChain != SSRet_OK) return nChain;
  return RunQueuedEvents(GetState());
}

int CSStateMachine::QueueEvent(int nEvent, int nState, LPVOID pPayload) {
  CAutoLock lock(&m_csLock);
  const int nRow = FindRowLocked(nEvent, nState);
  if (nRow < 0) return SSRet_NoRow;
  if (m_pRows[nRow].nKind != SSKind_Queued) return SSRet_NotQueued;
  if (!m_slots[nRow].bHasQueue) return SSRet_NoHandler;
  m_slots[nRow].queue.push_back({nEvent, nState == -1 ? m_nState : nState, pPayload});
  return SSRet_OK;
}

int CSStateMachine::RunQueuedEvents(int nState) {
  for (WORD i = 0; i < m_wRowCount; ++i) {
    if (m_pRows[i].nKind != SSKind_Queued || m_pRows[i].nState != nState) continue;
    std::deque<QueueEntry> pending;
    {
      CAutoLock lock(&m_csLock);
      if (!m_slots[i].bHasQueue) return SSRet_NoHandler;
      pending.swap(m_slots[i].queue);
    }
    while (!pending.empty()) {
      const QueueEntry entry = pending.front();
      const int nResult = DispatchEvent(entry.nEvent, entry.pPayload);
      if (nResult == SSRet_OK) {
        pending.pop_front();
        continue;
      }
      // The failed entry and those behind it go back in front of anything queued meanwhile.
      CAutoLock lock(&m_csLock);
      auto& queue = m_slots[i].queue;
      queue.insert(queue.begin(), pending.begin(), pending.end());
      return nResult;
    }
  }
  return SSRet_OK;
}

int CSStateMachine::ExecQueuedEvents(int nState) {
  int nRemembered;
  {
    CAutoLock lock(&m_csLock);
    nRemembered = m_nState;
    m_nState = nState;
  }
  RunQueuedEvents(nState);
  CAutoLock lock(&m_csLock);
  m_nState = nRemembered;
  return SSRet_OK;
}

int CSStateMachine::GetState() {
  CAutoLock lock(&m_csLock);
  return m_nState;
}

int CSStateMachine::GetPrevState() {
  CAutoLock lock(&m_csLock);
  return m_nPrevState;
}

int CSStateMachine::GetFireCount(int nRow) {
  CAutoLock lock(&m_csLock);
  return nRow >= 0 && nRow < m_wRowCount ? m_slots[nRow].nFireCount : 0;
}

int CSStateMachine::GetQueuedCount(int nRow) {
  CAutoLock lock(&m_csLock);
  return nRow >= 0 && nRow < m_wRowCount ? static_cast<int>(m_slots[nRow].queue.size()) : 0;
}
