// The indicator registry, the once-a-second tick and the system figures.
#include "clib/CSysRSManager.h"

#include "clib/ClibSysFigures.h"
#include "clib/ClibVerify.h"

#include <strings.h>

namespace {

struct ServerIndicator {
  const char* lpszName;
  LONG nType;
};

// Indicators that server owners register; in server mode their kinds are checked.
constexpr ServerIndicator kServerIndicators[] = {
    {"SERVER:Sessions", INDIC_LV},      {"SERVER:Connects", INDIC_LV},       {"SERVER:Inactive", INDIC_FLOW},
    {"SERVER:Vicious", INDIC_FLOW},     {"SERVER:Channels", INDIC_LV},       {"PROCESSOR:Rose", INDIC_LV},
    {"PROCESSOR:OPushing", INDIC_LV},   {"PROCESSOR:Completed", INDIC_FLOW}, {"PROCESSOR:Success", INDIC_FLOW},
    {"PROCESSOR:Failed", INDIC_FLOW},   {"PROCESSOR:Deploy", INDIC_FLOW},    {"PROCESSOR:Timout", INDIC_FLOW},
    {"PROCESSOR:Overflow", INDIC_FLOW},
};

}  // namespace

POSITION CSysRSManager::AddIndicator(INDICATOR* pIndicator) {
  if (!pIndicator) return nullptr;
  if (POSITION pos = m_lstIndicators.Find(pIndicator)) return pos;
  return m_lstIndicators.AddTail(pIndicator);
}

void CSysRSManager::RemoveIndicator(INDICATOR* pIndicator) {
  if (pIndicator) m_lstIndicators.Remove(pIndicator);
}

POSITION CSysRSManager::FindIndicator(LPCSTR lpszName) {
  if (!lpszName) return nullptr;
  for (POSITION pos = m_lstIndicators.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    auto* pIndicator = static_cast<INDICATOR*>(m_lstIndicators.GetNext(pos));
    if (strcasecmp(pIndicator->szName, lpszName) == 0) return cur;
  }
  return nullptr;
}

INDICATOR* CSysRSManager::GetIndicator(LPCSTR lpszName) {
  POSITION pos = FindIndicator(lpszName);
  return pos ? static_cast<INDICATOR*>(m_lstIndicators.GetAt(pos)) : nullptr;
}

POSITION CSysRSManager::GetFirstIndicatorPosition() { return m_lstIndicators.GetHeadPosition(); }

INDICATOR* CSysRSManager::GetNextIndicator(POSITION& pos) {
  if (!pos) return nullptr;
  return static_cast<INDICATOR*>(m_lstIndicators.GetNext(pos));
}

void CSysRSManager::UpdateIndicators() {
  INT64 now = clibGetCurrentTimeMs();
  for (POSITION pos = m_lstIndicators.GetHeadPosition(); pos;)
    clibTickIndicator(static_cast<INDICATOR*>(m_lstIndicators.GetNext(pos)), now);
  if (m_bServerMode) CheckServerIndicators();
}

void CSysRSManager::CheckServerIndicators() {
  for (const ServerIndicator& expected : kServerIndicators) {
    INDICATOR* pIndicator = GetIndicator(expected.lpszName);
    if (!pIndicator) continue;
    if (expected.nType == INDIC_LV)
      CLIBVERIFY(pIndicator->GetType() == INDIC_LV);
    else
      CLIBVERIFY(pIndicator->GetType() == INDIC_FLOW);
  }
}

void CSysRSManager::UpdateSystemFigures() {
  WORD nProcessor = clibGetProcessorSample();
  WORD nMemory = clibGetMemorySample();
  WORD nOldProcessor = m_nProcessorSample.load();
  WORD nOldMemory = m_nMemorySample.load();
  if (nOldProcessor != 0) m_nProcessorChange.store(static_cast<LONG>(nProcessor) - nOldProcessor);
  if (nOldMemory != 0) m_nMemoryChange.store(static_cast<LONG>(nMemory) - nOldMemory);
  m_nProcessorSample.store(nProcessor);
  m_nMemorySample.store(nMemory);
  m_nPhysMemory.store(clibGetPhysMemoryKB());
  m_nAvailMemory.store(clibGetAvailMemory());
  if (m_szHomePath[0]) {
    UINT64 nTotal = clibGetDiskTotalMB(m_szHomePath);
    UINT64 nUsed = clibGetDiskUsedMB(m_szHomePath);
    m_nDiskTotalMB.store(nTotal);
    m_nDiskUsedMB.store(nUsed);
    m_nDiskPercent.store(nTotal ? static_cast<WORD>(nUsed * 100 / nTotal) : 0);
  }
}

void CSysRSManager::GetProcessorFigures(WORD* pSample, LONG* pChange) {
  if (pSample) *pSample = m_nProcessorSample.load();
  if (pChange) *pChange = m_nProcessorChange.load();
}

void CSysRSManager::GetMemoryFigures(UINT64* pPhysical, UINT64* pAvailable, WORD* pSample, LONG* pChange) {
  if (pPhysical) *pPhysical = m_nPhysMemory.load();
  if (pAvailable) *pAvailable = m_nAvailMemory.load();
  if (pSample) *pSample = m_nMemorySample.load();
  if (pChange) *pChange = m_nMemoryChange.load();
}

void CSysRSManager::GetDiskFigures(UINT64* pTotalMB, UINT64* pUsedMB, WORD* pPercent) {
  if (pTotalMB) *pTotalMB = m_nDiskTotalMB.load();
  if (pUsedMB) *pUsedMB = m_nDiskUsedMB.load();
  if (pPercent) *pPercent = m_nDiskPercent.load();
}
