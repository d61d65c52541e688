#pragma once
// How the TC site finders weigh a probed site, and how many answers a search waits for.
// Lower scores are better. The weight word packs the first weight (bits 0-7), the delay
// allowance in milliseconds (bits 8-15) and the second weight (bits 16-23); each weight
// lowers the score by that percentage (at most 100). A maximum load of 0 counts as 1.

#include "clib/ClibTypes.h"
#include "net/CSiteFinder.h"

// The status of a site whose probe was answered: 处理成功!
inline constexpr char kTcProbeDoneText[] = "\xb4\xa6\xc0\xed\xb3\xc9\xb9\xa6!";

struct TC_SITE_LOAD {
  DWORD dwBackEndDelay = 0;
  DWORD dwDelay = 0;  // measured by the search
  DWORD dwCur = 0;
  DWORD dwMax = 0;
};

DWORD TcSiteScore(DWORD dwWeightWord, const TC_SITE_LOAD& load);
// The score of a probed site of a finder: its weight word and what its probe found.
DWORD TcSiteScore(const SITE_INFO& site, const SITE_FIND_INFO& info);

// Answers awaited for n sites: n up to 2, 2n/3 up to 7, n/2 up to 17, n/3 up to 56, then 18.
int TcProbeCount(int nSites);
