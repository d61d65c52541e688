/*
 * Chooses a server among several probed connections. TcReadConnectionProbe turns each probe answer
 * into a record, TcScoreConnections scores the usable records and returns the index of the lowest
 * score, and TcShouldDecide says whether to settle on that index or wait for more answers.
 * TcConnectionReport prints the outcome from the same records, so scoring has to run before it.
 * TcRotateSite stands apart and picks the next site index after failures. Nothing here keeps state
 * between calls; it all lives in the caller's records.
 */
#include "tcapi/TcConnectDecision.h"

#include "foundation/Bytes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kReportLimit = 10240;
// As a back-end delay this value means the server refuses, not a time.
constexpr DWORD kRefused = 0xFFFFFFFF;
// Printed in the report where a row has no delay or no score.
constexpr int kNoAnswer = 99999;

void Append(std::string& out, const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* pFormat, ...) {
  char szLine[1024];
  va_list args;
  va_start(args, pFormat);
  const int n = std::vsnprintf(szLine, sizeof(szLine), pFormat, args);
  va_end(args);
  if (n <= 0) return;
  // vsnprintf returns the length it wanted, which may exceed the buffer; a longer line is cut to
  // 1,023 bytes.
  const size_t nLine = std::min(static_cast<size_t>(n), sizeof(szLine) - 1);
  // A line that would reach the limit is dropped whole, never split; a shorter one after it may
  // still fit.
  if (out.size() + nLine >= kReportLimit) return;
  out.append(szLine, nLine);
}

// 服务器连接正常。
constexpr char kTextConnected[] = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xd5\xfd\xb3\xa3\xa1\xa3";
// 网络通讯繁忙,服务被拒绝。
constexpr char kTextBusy[] =
    "\xcd\xf8\xc2\xe7\xcd\xa8\xd1\xb6\xb7\xb1\xc3\xa6,\xb7\xfe\xce\xf1\xb1\xbb\xbe\xdc\xbe\xf8\xa1\xa3";
// 客户机内部错误。
constexpr char kTextInternal[] = "\xbf\xcd\xbb\xa7\xbb\xfa\xc4\xda\xb2\xbf\xb4\xed\xce\xf3\xa1\xa3";
constexpr DWORD kCodeBusy = 10013;
constexpr DWORD kCodeInternal = 10001;

void SetResult(TC_CONN_RECORD* pRecord, BYTE bOk, DWORD dwType, DWORD dwCode, const char* pText) {
  pRecord->bOk = bOk;
  pRecord->dwErrType = dwType;
  pRecord->dwErrCode = dwCode;
  pRecord->strErrText = pText;
}

}  // namespace

void TcReadConnectionProbe(std::span<const uint8_t> frame, int nCode, TC_CONN_RECORD* pRecord) {
  const platform::ByteReader r(frame);
  const DWORD dwLength = r.at<uint16_t>(14);
  const bool bOld = nCode == 3000 || nCode == 3100 || nCode == 3130;
  const bool bNew = nCode == 3010 || nCode == 3101 || nCode == 3131;
  if (!bOld && !bNew) {
    // An unknown code sets only the result; load, delay and busy mark stay as they were.
    SetResult(pRecord, 0, 7, kCodeInternal, kTextInternal);
    return;
  }
  // Overwrites an earlier success, so it has to run after the SetResult that reports the
  // connection as good.
  auto refuse = [&] {
    SetResult(pRecord, 0, 7, kCodeBusy, kTextBusy);
    pRecord->bBusy = 1;
  };
  pRecord->dwCur = r.at<uint32_t>(16);
  pRecord->dwMax = r.at<uint32_t>(20);
  pRecord->bBusy = 0;
  if (bOld) {
    SetResult(pRecord, 1, 0, 0, kTextConnected);
    pRecord->dwBackEndDelay = 100;
    // Two flags share the value at 24: bit 0 refuses, bit 1 unmasks. A value of 3 therefore sets
    // bUnmask and still ends as refused.
    pRecord->bUnmask = (r.at<uint32_t>(24) >> 1) & 1;
    if ((r.at<uint32_t>(24) & 1) != 0) refuse();
  } else {
    pRecord->dwBackEndDelay = r.at<uint32_t>(24);
    pRecord->bUnmask = dwLength >= 93 ? r.at<uint8_t>(105) & 1 : 0;
    if (pRecord->dwBackEndDelay == kRefused)
      refuse();
    else
      SetResult(pRecord, 1, 0, 0, kTextConnected);
  }
  if (dwLength >= 89) {
    // 259 is only a cap; the count is cut again to what the frame holds beyond 66, and the text
    // ends at its first NUL.
    const std::span<const uint8_t> desc = r.sub(66, std::min<uint64_t>(259, frame.size() > 66 ? frame.size() - 66 : 0));
    pRecord->strDesc.assign(desc.begin(), std::find(desc.begin(), desc.end(), 0));
  }
  // The four bytes at 105 end at 109, which is the 16-byte header plus 93. This delay replaces the
  // one set above; a refusal found here overrides a success, but an ordinary value does not lift
  // an earlier refusal.
  if (dwLength >= 93) {
    pRecord->dwBackEndDelay = r.at<uint32_t>(105);
    if (pRecord->dwBackEndDelay == kRefused) refuse();
  }
}

bool TcIsScorable(const TC_CONN_RECORD& record) {
  return record.tAnswer != 0 && record.bOk != 0 && record.bBusy == 0 && record.dwBackEndDelay != kRefused;
}

// Lower is better. With a zero weight word, load 50 of 100 and a total delay of 300, f is 50, x is
// 30 and the score is 50 + 9 * 30 = 320. A low byte of 20 takes off 20 percent, giving 256; a
// second byte of 50 instead forgives 50 of the delay, giving 50 + 9 * 25 = 275. The third byte is
// another percentage off, so 100 there makes the score 0.
DWORD TcConnectionScore(const TC_CONN_RECORD& record) {
  const DWORD b = std::min<DWORD>(record.dwWeightWord & 0xFF, 100);
  const DWORD w = (record.dwWeightWord >> 8) & 0xFF;
  const DWORD c = std::min<DWORD>((record.dwWeightWord >> 16) & 0xFF, 100);
  // A maximum of 0 counts as 1, which avoids dividing by zero.
  const DWORD f = record.dwCur * 100 / std::max<DWORD>(record.dwMax, 1);
  const INT64 delay = std::max<INT64>(record.tAnswer + record.dwBackEndDelay - record.tConnectStart, 0);
  const double x = static_cast<double>(w == 0 ? delay : std::max<INT64>(w, delay) - w) / 10;
  double base;
  // The fuller the server, the more load counts against delay: at x = 0, f = 80 scores 80 but f =
  // 81 already 162.
  if (f < 81)
    base = f + 9 * x;
  else if (f <= 90)
    base = 2.0 * f + 8 * x;
  else
    base = 3.0 * f + 7 * x;
  // Capped first, because converting a double beyond the DWORD range is undefined.
  const DWORD s = static_cast<DWORD>(std::min(base, 4294967295.0));
  return (100 - c) * ((100 - b) * s / 100) / 100;
}

int TcScoreConnections(std::vector<TC_CONN_RECORD>& records) {
  int nBest = -1;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!TcIsScorable(records[i])) continue;
    records[i].dwScore = TcConnectionScore(records[i]);
    // The strict comparison lets the earlier record win a tie. The result is -1 when no record is
    // scorable.
    if (nBest < 0 || records[i].dwScore < records[static_cast<size_t>(nBest)].dwScore) nBest = static_cast<int>(i);
  }
  return nBest;
}

bool TcShouldDecide(const std::vector<TC_CONN_RECORD>& records, int nBest, const TC_DECISION_SETTINGS& settings,
                    INT64 nSinceLastRunMs) {
  // True for an empty list as well, so without records there is nothing to wait for.
  const bool bAll = std::all_of(records.begin(), records.end(), [](const TC_CONN_RECORD& r) { return r.tAnswer != 0; });
  if (bAll) return true;
  if (nBest < 0) return false;
  if (settings.bSkipTimeCheck) return true;
  const int nCount = static_cast<int>(records.size());
  const int nScored = static_cast<int>(std::count_if(records.begin(), records.end(), TcIsScorable));
  // In mode 0, 8 records need 4 scored ones and 5 need 3; mode 5 needs 5. The cap below brings
  // this down to the record count, which cannot be reached here because some record is still
  // unanswered.
  int nNeed = settings.nCallTimeMode == 0 ? (nCount >= 6 ? nCount / 2 : 3) : std::max(settings.nCallTimeMode, 3);
  nNeed = std::min(nNeed, nCount);
  // With a time limit the count must exceed the need, or the limit must have passed; without one,
  // meeting the need is enough.
  if (settings.nCallTimeLimit != 0) return nScored > nNeed || nSinceLastRunMs >= settings.nCallTimeLimit;
  return nScored >= nNeed;
}

int TcRotateSite(int nIndex, int nSites, int nRotation, int nFailures, unsigned nRandom) {
  if (nSites <= 0) return 0;
  if (nIndex < 0 || nIndex >= nSites) nIndex = 0;
  if (nSites < 2 || nFailures <= 0) return nIndex;
  // The step is 1 to nSites - 1, so the failed site is never picked again at once: 4 sites, index
  // 2 and random 7 give (1 + 2 + 1) % 4 = 0. The check for fewer than 2 sites above also prevents
  // a modulo by zero.
  if (nRotation == 2) return static_cast<int>((nRandom % static_cast<unsigned>(nSites - 1) + nIndex + 1) % nSites);
  if (nRotation == 3) return (nIndex + 1) % nSites;
  return nIndex;
}

// nBest must be -1 or an index into records. No record and a single record each get a short text
// of their own; only two or more produce the table.
std::string TcConnectionReport(const std::vector<TC_CONN_RECORD>& records, int nBest) {
  std::string out;
  if (records.empty()) {
    // 连接主站 / 连接交易中心失败,没有配置交易中心地址。
    Append(out, "%s",
           "\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe\r\n\xc1\xac\xbd\xd3\xbd\xbb\xd2\xd7\xd6\xd0\xd0\xc4\xca\xa7\xb0\xdc,"
           "\xc3\xbb\xd3\xd0\xc5\xe4\xd6\xc3\xbd\xbb\xd2\xd7\xd6\xd0\xd0\xc4\xb5\xd8\xd6\xb7\xa1\xa3\r\n\r\n");
    return out;
  }
  if (records.size() == 1) {
    const TC_CONN_RECORD& r = records[0];
    if (nBest == 0) {
      // 连接主站 / 已经成功连接到主站[%s]。
      Append(
          out,
          "\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe\r\n\xd2\xd1\xbe\xad\xb3\xc9\xb9\xa6\xc1\xac\xbd\xd3\xb5\xbd\xd6\xf7\xd5\xbe"
          "[%s]\xa1\xa3\r\n\r\n",
          r.strName.c_str());
    } else {
      // 连接主站 / 连接主站[%s]失败,错误状态=%d,%d,%s!
      Append(out,
             "\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe\r\n\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe[%s]\xca\xa7\xb0\xdc,\xb4\xed\xce\xf3"
             "\xd7\xb4\xcc\xac=%d,%d,%s!\r\n\r\n",
             r.strName.c_str(), static_cast<int>(r.dwErrType), static_cast<int>(r.dwErrCode), r.strErrText.c_str());
    }
    return out;
  }
  if (nBest >= 0)
    // 连接主站 / 已经成功连接到%s
    Append(out, "\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe\r\n\xd2\xd1\xbe\xad\xb3\xc9\xb9\xa6\xc1\xac\xbd\xd3\xb5\xbd%s\r\n",
           records[static_cast<size_t>(nBest)].strName.c_str());
  else
    // 连接主站 / 无法找到可用站点
    Append(out, "%s",
           "\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe\r\n\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xbf\xc9\xd3\xc3\xd5\xbe\xb5\xe3\r\n");
  // One title a column of the rows below (WEIGHTS is the "b/c" pair).
  Append(out, "%3s %6s %5s %4s %7s %6s %5s %5s %6s %6s %-40s %s\r\n", "ID", "METRIC", "DELAY", "STAT", "WEIGHTS",
         "IDELAY", "CUR", "MAX", "LOADER", "EXCEPT", "SITE", "RESULT");
  for (const TC_CONN_RECORD& r : records) {
    const bool bAnswered = r.tAnswer != 0;
    // DELAY is the measured time alone; the back-end delay that also enters the score is printed
    // under LOADER, and the forgiven part under IDELAY.
    const int nDelay = bAnswered ? static_cast<int>(r.tAnswer - r.tConnectStart) : kNoAnswer;
    // Unscorable rows print the filler, since TcScoreConnections skips them and their dwScore may
    // be left from before.
    const int nScore = bAnswered && TcIsScorable(r) ? static_cast<int>(r.dwScore) : kNoAnswer;
    Append(out, "%3d %6d %5d %4s %3d/%-3d %6d %5d %5d %6d %6s %-40s %d,%d,%s\r\n", static_cast<int>(r.dwSiteId), nScore,
           nDelay, r.bOk ? "OK" : "--", static_cast<int>(std::min<DWORD>(r.dwWeightWord & 0xFF, 100)),
           static_cast<int>(std::min<DWORD>((r.dwWeightWord >> 16) & 0xFF, 100)),
           static_cast<int>((r.dwWeightWord >> 8) & 0xFF), static_cast<int>(r.dwCur), static_cast<int>(r.dwMax),
           static_cast<int>(r.dwBackEndDelay), r.bBusy ? "YES" : "NO", r.strName.c_str(), static_cast<int>(r.dwErrType),
           static_cast<int>(r.dwErrCode), r.strErrText.c_str());
  }
  Append(out, "%s", "\r\n");
  return out;
}
