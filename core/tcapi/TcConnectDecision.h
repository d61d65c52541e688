#pragma once
// How a connect step weighs the sites it connected to and load-probed at once, when it has
// heard enough to choose, which site a re-login tries next, and the table it logs. The
// step owns the peers; these rules see only what each connection record measured.
//
// This score differs from the site finders' (TcSiteScore) on purpose: its load bands are
// below 81, 81-90 and 91 up, its delay is measured from the connect's start, and a site
// without a back-end delay counts 100 ms.

#include "clib/ClibTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TC_CONN_RECORD {
  DWORD dwSiteId = 0;
  std::string strName;  // "name(address,port)"
  DWORD dwWeightWord = 0;  // byte 0 weight b, byte 1 delay allowance w, byte 2 weight c
  INT64 tConnectStart = 0;  // milliseconds
  INT64 tAnswer = 0;  // 0: no answer yet
  BYTE bOk = 0;
  DWORD dwErrType = 0;
  DWORD dwErrCode = 0;
  std::string strErrText;
  DWORD dwCur = 0;
  DWORD dwMax = 0;
  DWORD dwBackEndDelay = 100;  // 0xFFFFFFFF: the server refuses
  BYTE bBusy = 0;
  DWORD dwScore = 0;  // set by TcScoreConnections
  std::string strDesc;  // the server's description, from answers of 89 bytes and more
  BYTE bUnmask = 0;  // the peer's unmask byte
};

struct TC_DECISION_SETTINGS {
  BYTE bSkipTimeCheck = 1;
  int nCallTimeMode = 0;
  int nCallTimeLimit = 8000;  // milliseconds; 0: no limit
};

// Reads a load-probe answer frame (16-byte header and body, by offsets in the frame) into
// the record: OK, busy (10013) or refused, loads and the unmask byte. nCode is the answer
// code once the answer's head was checked; other codes are an internal error (10001).
// Fields past the end of the frame read as zero.
void TcReadConnectionProbe(std::span<const uint8_t> frame, int nCode, TC_CONN_RECORD* pRecord);

// Whether a record may be chosen: it answered, is OK, not busy and not refused.
bool TcIsScorable(const TC_CONN_RECORD& record);
DWORD TcConnectionScore(const TC_CONN_RECORD& record);
// Scores every scorable record; answers the index of the best (the lowest score, the
// earliest on ties), or -1.
int TcScoreConnections(std::vector<TC_CONN_RECORD>& records);
// Whether the step chooses now. nSinceLastRunMs: the time since the job last ran.
bool TcShouldDecide(const std::vector<TC_CONN_RECORD>& records, int nBest, const TC_DECISION_SETTINGS& settings,
                    INT64 nSinceLastRunMs);
// The site a re-login tries: the start index when nothing better is known, and after a
// failure (nFailures > 0) with rotation 2 a random other site, with 3 the next one.
int TcRotateSite(int nIndex, int nSites, int nRotation, int nFailures, unsigned nRandom);
// The connection report the step logs (at most 10,240 bytes).
std::string TcConnectionReport(const std::vector<TC_CONN_RECORD>& records, int nBest);
