/*
 * Ranks the hosts a connect job has tried and tells whether the job can end. Evaluate makes one
 * pass that scores the usable attempts, remembers the lowest score and counts how many attempts
 * have answered, been scored or ended. Those counts and the clock then decide whether to wait, and
 * only after a decision is the result turned into a winner or an error.
 */
#include "zediv/CTAConnectEvaluator.h"

#include "zediv/CTAHost.h"
#include "zediv/JobErrors.h"

#include <algorithm>
#include <cstdio>

namespace qor::zediv {

namespace {

// 网络故障,查找最快主站失败(NE) / 网络故障,连接主站失败(NE), and the same with (NIL).
constexpr char kTextSearch[] = "\xcd\xf8\xc2\xe7\xb9\xca\xd5\xcf,\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xd6\xf7\xd5\xbe"
                               "\xca\xa7\xb0\xdc";
constexpr char kTextConnect[] = "\xcd\xf8\xc2\xe7\xb9\xca\xd5\xcf,\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe\xca\xa7\xb0\xdc";

// With two or more hosts in the cluster the text speaks of a failed search, otherwise of a failed
// connection.
std::string FailureText(size_t nHosts, const char* pWhy) {
  return std::string(nHosts >= 2 ? kTextSearch : kTextConnect) + pWhy;
}

bool Usable(const CTAHostTry& a) { return a.bDone && a.bSuccess && a.bHasPeer && a.pHost != nullptr; }

}  // namespace

// Low byte and third byte are percentage discounts, the second byte a delay allowance. Weight
// 0x0A0514 means 20%, 10% and 5: load 50 of 100 with delay 105 gives f = 100, x = 10, r = 50 + 90
// = 140, then 112 after the first discount and 100 after the second.
DWORD CTAConnectEvaluator::Score(const CTAHostTry& attempt, int nWeight, INT64 nDelay) {
  const auto w = static_cast<DWORD>(nWeight);
  // Capped at 100 because 100 - a is computed unsigned and would wrap for anything larger.
  const UINT64 a = std::min<DWORD>(w & 0xFF, 100);
  const UINT64 b = std::min<DWORD>((w >> 16) & 0xFF, 100);
  const INT64 d = (w >> 8) & 0xFF;
  INT64 f = INT64{attempt.nExtraDelay} + nDelay;
  if (d != 0) f = f > d ? f - d : 0;
  // A host that reports no maximum would divide by zero: count it as 1.
  const UINT64 nMax = attempt.nLoadMax == 0 ? 1 : attempt.nLoadMax;
  const UINT64 l = UINT64{attempt.nLoadNow} * 100 / nMax;
  const double x = static_cast<double>(f) / 10.0;
  double r = 0;
  // Higher load bands weigh load more and delay less. With x = 10, a load of 80 gives 170, 81
  // gives 242 and 91 gives 343.
  if (l >= 91) {
    r = 3.0 * static_cast<double>(l) + 7 * x;
  } else if (l >= 81) {
    r = 2.0 * static_cast<double>(l) + 8 * x;
  } else {
    r = static_cast<double>(l) + 9 * x;
  }
  // Clamped as a double first, since converting an out-of-range double to an integer is undefined.
  const UINT64 nRaw = static_cast<UINT64>(std::clamp(r, 0.0, static_cast<double>(CTAHost::kWorstScore)));
  return static_cast<DWORD>(std::min<UINT64>((100 - b) * ((100 - a) * nRaw / 100) / 100, CTAHost::kWorstScore));
}

CTAConnectEvaluator::Outcome CTAConnectEvaluator::Evaluate(std::vector<CTAHostTry>& attempts, const Settings& settings,
                                                           const Clock& clock, bool bForce,
                                                           std::string& strLoaderInfo) {
  INT64 nLongest = 0;
  for (const CTAHostTry& a : attempts) nLongest = std::max(nLongest, a.nDoneTime - a.nConnectAnswer);
  int nBest = -1;
  size_t nAnswered = 0;
  size_t nScored = 0;
  size_t nDone = 0;
  for (size_t i = 0; i < attempts.size(); ++i) {
    CTAHostTry& a = attempts[i];
    if (a.bDone) ++nDone;
    if (!Usable(a)) continue;
    ++nAnswered;
    // Such a host has answered but cannot win, so it counts towards the end of waiting and not
    // towards the scored hosts needed.
    if (a.bExcluded || a.nExtraDelay == -1) continue;
    ++nScored;
    int nWeight = a.pHost->WeightFactor;
    if (!settings.strISP.empty() && a.pHost->YYS.find(settings.strISP) != std::string::npos)
      nWeight += settings.nMatchYYSWeight;
    INT64 nDelay = a.nDoneTime - a.nConnectAnswer;
    // A negative delay means the done time lies before the connect answer. The longest delay
    // measured stands in for it, or the time elapsed so far when there is none.
    if (nDelay < 0) nDelay = nLongest != 0 ? nLongest : clock.nNowMs - a.nConnectAnswer;
    a.dwScore = Score(a, nWeight, nDelay);
    if (nBest < 0 || a.dwScore < attempts[static_cast<size_t>(nBest)].dwScore) nBest = static_cast<int>(i);
    const auto wf = static_cast<DWORD>(nWeight);
    char szLine[160];
    // Nine numbers of up to ten digits with their separators take at most 100 characters, so the
    // buffer is not cut. The weight bytes include any ISP bonus added above.
    std::snprintf(szLine, sizeof(szLine), "%u|%u|%u|%u|%u|%u|%u|%u|%u\r\n", static_cast<unsigned>(a.pHost->ID),
                  wf & 0xFF, (wf >> 16) & 0xFF, (wf >> 8) & 0xFF, static_cast<unsigned>(nDelay), a.nLoadNow, a.nLoadMax,
                  static_cast<unsigned>(a.nExtraDelay), a.dwScore);
    strLoaderInfo += szLine;
  }

  Outcome out;
  // Once every attempt has ended, failed ones included, nothing more can come: waiting for
  // the time limit would only hold the caller.
  bool bDecide = settings.nTaskMode != 1 || nAnswered == attempts.size() || nDone == attempts.size();
  if (!bDecide && nBest >= 0) {
    const size_t n = attempts.size();
    // Without a reach limit, 10 attempts need 5, 4 need 3 and 2 need 2. A configured limit is
    // raised to at least 3 and never exceeds the number of attempts.
    const size_t nNeed = settings.nReachLimit != 0
        ? std::min(std::max<size_t>(static_cast<size_t>(settings.nReachLimit), 3), n)
        : std::min<size_t>(n >= 6 ? n / 2 : 3, n);
    if (settings.bJustNet) {
      bDecide = true;
    } else if (settings.nTimeLimitMs != 0) {
      // With a time limit one more score than nNeed is required. For three attempts that cannot
      // happen, so the job waits for all of them or for the limit.
      bDecide = nScored > nNeed || clock.nNowMs - clock.nJobStartMs >= settings.nTimeLimitMs;
    } else {
      bDecide = nScored >= nNeed;
    }
  } else if (!bDecide) {
    // No candidate yet: a limit of 8000 ms is compared in whole seconds, so waiting stops once
    // more than 8 have passed.
    bDecide = clock.nNowSeconds - clock.nBalanceStart > settings.nTimeLimitMs / 1000;
  }
  if (!bDecide && !bForce) return out;

  out.bDecided = true;
  if (attempts.size() == 1 && nBest < 0) {
    const CTAHostTry& only = attempts.front();
    // A lone attempt passes on its own error, but only when both type and code are set; otherwise
    // the general search failure is reported.
    if (only.nErrType != 0 && only.nErrCode != 0) {
      out.nErrType = only.nErrType;
      out.nErrCode = only.nErrCode;
      out.strText = only.strText;
    } else {
      out.nErrType = joberr::kTypeLocal;
      out.nErrCode = kCodeSearchFailed;
      out.strText = FailureText(settings.nClusterHosts, "(NE)");
    }
    return out;
  }
  if (nBest < 0 || attempts[static_cast<size_t>(nBest)].nLoadMax == 0) {
    out.nErrType = joberr::kTypeLocal;
    out.nErrCode = kCodeSearchFailed;
    out.strText = FailureText(settings.nClusterHosts, "(NIL)");
    return out;
  }
  out.bSuccess = true;
  out.nBest = nBest;
  return out;
}

}  // namespace qor::zediv
