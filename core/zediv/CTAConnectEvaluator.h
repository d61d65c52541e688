#pragma once
// The scoring and decision of a connect job over its attempts (one per host tried): every
// done, successful attempt with a peer is scored by load, delay and the host's weights (the
// lowest wins, the earlier on ties), and the job decides once its mode, the answers so far or
// the time allow, or when forced by the expiry. Pure: the job owns the attempts and acts on
// the outcome.

#include "clib/ClibTypes.h"
#include "zediv/CTAHost.h"

#include <string>
#include <vector>

namespace qor::zediv {

// One host attempted by a connect job.
struct CTAHostTry {
  const CTAHost* pHost = nullptr;
  bool bHasPeer = false;
  INT64 nConnectStart = 0;  // milliseconds
  INT64 nConnectAnswer = 0;
  INT64 nLoaderAnswer = 0;
  bool bDone = false;
  INT64 nDoneTime = 0;
  bool bSuccess = false;
  int nErrType = 0;
  int nErrCode = 0;
  std::string strText;  // at most 259 characters
  UINT nLoadNow = 0;
  UINT nLoadMax = 0;
  int nExtraDelay = 0;  // -1 excludes the host
  bool bExcluded = false;
  DWORD dwScore = 0;
};

class CTAConnectEvaluator {
 public:
  static constexpr int kCodeSearchFailed = 10009;

  struct Settings {
    int nTaskMode = 0;  // connectplan::TaskMode
    bool bJustNet = false;
    int nReachLimit = 0;
    int nTimeLimitMs = 8000;
    std::string strISP;
    int nMatchYYSWeight = 20;
    size_t nClusterHosts = 0;
  };
  struct Clock {
    INT64 nNowMs = 0;
    INT64 nJobStartMs = 0;
    INT64 nNowSeconds = 0;
    INT64 nBalanceStart = 0;  // seconds
  };
  struct Outcome {
    bool bDecided = false;
    int nBest = -1;  // the chosen attempt on success
    bool bSuccess = false;
    int nErrType = 0;
    int nErrCode = 0;
    std::string strText;  // code page 936
  };

  // The score of one attempt; nDelay is the measured delay E used.
  static DWORD Score(const CTAHostTry& attempt, int nWeight, INT64 nDelay);
  // Scores the attempts (their dwScore), appends one loader-info line per scored attempt
  // and says whether and how the job ends.
  static Outcome Evaluate(std::vector<CTAHostTry>& attempts, const Settings& settings, const Clock& clock, bool bForce,
                          std::string& strLoaderInfo);
};

}  // namespace qor::zediv
