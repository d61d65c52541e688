#include "clib/ClibIndicator.h"

#include "clib/CAutoLock.h"

#include <cstdio>

INDICATOR::INDICATOR(LPCSTR lpszName, LONG nIndicType) : szName{}, nType(nIndicType) {
  if (lpszName) std::snprintf(szName, sizeof(szName), "%s", lpszName);
}

void INDICATOR_LV::Raise() {
  DWORD nNew = nCurrent.fetch_add(1) + 1;
  nTotal.fetch_add(1);
  // A compare-and-swap loop so that two raisers cannot lower the peak between them.
  DWORD nOld = nPeak.load();
  while (nNew > nOld && !nPeak.compare_exchange_weak(nOld, nNew)) {}
}

void INDICATOR_LV::Lower() { nCurrent.fetch_sub(1); }

INDICATOR_COMPOSITE::INDICATOR_COMPOSITE(LPCSTR lpszName, LPCSTR lpszFlow0, LPCSTR lpszFlow1, LPCSTR lpszFlow2)
    : INDICATOR(lpszName, INDIC_COMPOSITE), aFlows{INDICATOR_FLOW(lpszFlow0), INDICATOR_FLOW(lpszFlow1),
                                                   INDICATOR_FLOW(lpszFlow2)} {
  InitializeCriticalSection(&cs);
}

INDICATOR_COMPOSITE::~INDICATOR_COMPOSITE() { DeleteCriticalSection(&cs); }

namespace {

void TickChange(std::atomic<DWORD>& total, std::atomic<DWORD>& lastTotal, std::atomic<DWORD>& change,
                std::atomic<DWORD>& peakChange) {
  DWORD nTotal = total.load();
  DWORD nLast = lastTotal.load();
  DWORD nChange = nTotal > nLast ? nTotal - nLast : 0;
  change.store(nChange);
  if (nChange > peakChange.load()) peakChange.store(nChange);
  lastTotal.store(nTotal);
}

void TickFlow(INDICATOR_FLOW* pFlow) {
  TickChange(pFlow->nTotal, pFlow->nLastTotal, pFlow->nChange, pFlow->nPeakChange);
  pFlow->nTickAmount.exchange(0);
}

}  // namespace

void clibTickIndicator(INDICATOR* pIndicator, INT64 nNowMs) {
  switch (pIndicator->nType) {
  case INDIC_LV: {
    auto* p = static_cast<INDICATOR_LV*>(pIndicator);
    TickChange(p->nTotal, p->nLastTotal, p->nChange, p->nPeakChange);
    break;
  }
  case INDIC_FLOW: TickFlow(static_cast<INDICATOR_FLOW*>(pIndicator)); break;
  case INDIC_STALL: {
    auto* p = static_cast<INDICATOR_STALL*>(pIndicator);
    DWORD nFirst = p->nFirst.load();
    DWORD nSecond = p->nSecond.load();
    DWORD nLastSecond = p->nLastSecond.load();
    if (nFirst > p->nLastFirst.load() || nSecond > nLastSecond) {
      BYTE bStalled = nSecond <= nLastSecond ? 1 : 0;
      if (bStalled != p->bStalled.load()) {
        p->bStalled.store(bStalled);
        p->tmChanged.store(nNowMs);
      }
    }
    p->nLastFirst.store(nFirst);
    p->nLastSecond.store(nSecond);
    break;
  }
  case INDIC_COMPOSITE: {
    auto* p = static_cast<INDICATOR_COMPOSITE*>(pIndicator);
    for (INDICATOR_FLOW& flow : p->aFlows) TickFlow(&flow);
    CAutoLock lock(&p->cs);
    if (p->nSampleCount <= 0) {
      p->nAverage = 0;
    } else {
      int nIndex = p->nSampleCount < INDICATOR_COMPOSITE::kSamples ? p->nSampleCount : INDICATOR_COMPOSITE::kSamples;
      p->nAverage = p->anSamples[nIndex - 1] / p->nSampleCount;
    }
    break;
  }
  default: break;
  }
}
