/*
 * Scores a probed site from its delay and load, and sets how many answers a search waits for. The
 * finder overload only gathers its values and passes them to the other one.
 */
#include "tcapi/TcSiteScore.h"

#include <algorithm>

// With 0x0032140A, b is 10, d 20 and c 50. Delays of 30 and 90 give e = 100, and a load of 50 of
// 100 gives f = 50, so the sum is 2 * 50 + 8 * 10 = 180, cut to 162 and then to 81.
DWORD TcSiteScore(DWORD dwWeightWord, const TC_SITE_LOAD& load) {
  const DWORD b = std::min<DWORD>(dwWeightWord & 0xFF, 100);
  const DWORD d = (dwWeightWord >> 8) & 0xFF;
  const DWORD c = std::min<DWORD>((dwWeightWord >> 16) & 0xFF, 100);
  DWORD e = load.dwBackEndDelay + load.dwDelay;
  // Clamped at 0, since the unsigned difference would wrap to a huge delay.
  if (d != 0) e = e < d ? 0 : e - d;
  const DWORD f = load.dwCur * 100 / std::max<DWORD>(load.dwMax, 1);
  const double x = e / 10.0;
  double sum;
  if (f > 90)
    sum = 3.0 * f + 7 * x;
  else if (e > 80)
    sum = 2.0 * f + 8 * x;
  else
    sum = f + 9 * x;
  // Huge loads or delays would not fit the 32-bit score; they stay at its top.
  const DWORD s = static_cast<DWORD>(std::min(sum, 4294967295.0));
  return (100 - c) * ((100 - b) * s / 100) / 100;
}

DWORD TcSiteScore(const SITE_INFO& site, const SITE_FIND_INFO& info) {
  TC_SITE_LOAD load;
  load.dwBackEndDelay = static_cast<DWORD>(info.nBeDelay);
  load.dwDelay = static_cast<DWORD>(info.nDelay);
  load.dwCur = static_cast<DWORD>(info.nCur);
  load.dwMax = static_cast<DWORD>(info.nMax);
  return TcSiteScore(static_cast<DWORD>(site.nValue), load);
}

// The count is not monotonic: 17 sites await 8 answers, 18 only 6.
int TcProbeCount(int nSites) {
  if (nSites <= 2) return std::max(nSites, 0);
  if (nSites <= 7) return 2 * nSites / 3;
  if (nSites <= 17) return nSites / 2;
  if (nSites <= 56) return nSites / 3;
  return 18;
}
