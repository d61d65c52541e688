// The stock cache of the level-2 converter: single (4650) and multi (4651) quote requests of
// eligible securities, their server answers and the SDK's snapshots.
#include "marketdata/CProtocolSZSDK2QORSrc.h"

#include "marketdata/HQRecordFields.h"
#include "marketdata/HQStockKey.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "marketdata/L2AnswerRecords.h"
#include "appcore/XLog.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using platform::Bytes;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

// Ages here are in seconds of m_clock. CacheRequest tests this one with a strict > and then a
// strict <, so an answer aged exactly 10 falls into its last branch.
constexpr INT64 kAnswerFresh = 10;
// Inclusive: a snapshot aged 2 still counts as fresh, one aged 3 does not.
constexpr INT64 kSnapshotFresh = 2;
// 在超时时间内,直接应答
constexpr LPCSTR kDirectInTime = "\xd4\xda\xb3\xac\xca\xb1\xca\xb1\xbc\xe4\xc4\xda,\xd6\xb1\xbd\xd3\xd3\xa6\xb4\xf0";
// 数据为最新有效数据,直接应答
constexpr LPCSTR kDirectFresh =
    "\xca\xfd\xbe\xdd\xce\xaa\xd7\xee\xd0\xc2\xd3\xd0\xd0\xa7\xca\xfd\xbe\xdd,\xd6\xb1\xbd\xd3\xd3\xa6\xb4\xf0";
constexpr LPCSTR kTriggerPushHQ = "\xb4\xa5\xb7\xa2\xb7\xa2\xcb\xcdPushHQ";  // 触发发送PushHQ
// pushHQ回来后更新应答(Job=%p)
constexpr LPCSTR kAfterPushHQ = "pushHQ\xbb\xd8\xc0\xb4\xba\xf3\xb8\xfc\xd0\xc2\xd3\xa6\xb4\xf0(Job=%p)";

// bOk stays false when the request does not name exactly one stock; such a request bypasses the
// cache.
struct Stock {
  bool bOk = false;
  int nMarket = 0;
  std::string code;
};

std::string TextField(const Bytes& b, size_t at, size_t width) {
  const auto field = platform::ByteReader(b).sub(at, width);
  return std::string(field.begin(), std::find(field.begin(), field.end(), uint8_t{0}));
}

// The stock of a request; a multi request names one only when it asks for one stock.
Stock RequestStock(int nFuncID, const Bytes& body) {
  const platform::ByteReader r(body);
  if (nFuncID == 4650) return {true, r.at<int16_t>(2), TextField(body, 4, 22)};
  if (r.at<int16_t>(22) != 1) return {};
  return {true, r.at<int16_t>(24), TextField(body, 26, 23)};
}

// Merges the held snapshot into the cached answer of one kind, in place. The multi merge is also
// given the single answer of the same stock. The callers hold m_csData.
void Merge(L2StockCache& stock, int nFuncID) {
  if (nFuncID == 4650) {
    L2StockCache::MergeSnapshotToSingleAns(stock.m_bufSingleAns, stock.m_bufSnapshot, nullptr);
  } else {
    L2StockCache::MergeSnapshotToMultiAns(stock.m_bufMultiAns, stock.m_bufSnapshot, stock.m_bufSingleAns);
  }
}

}  // namespace

// Counts the jobs CacheRequest has registered and let go to the server, until CacheAnswer takes
// them out again. Parked jobs are not in this map.
int CProtocolSZSDK2QORSrc::GetServerJobCount() {
  std::lock_guard lock(m_csData);
  return static_cast<int>(m_mapJobFuncID.size());
}

// The caller holds m_csData. The record lives behind a unique_ptr, so the reference stays good
// when other stocks are added. bSnapshotPending matters on creation; a known stock keeps its
// state.
L2StockCache& CProtocolSZSDK2QORSrc::FindOrAddStock(const std::string& code, int nMarket, bool bSnapshotPending) {
  std::unique_ptr<L2StockCache>& stock = m_mapStockCache[hqstock::Key(code, nMarket)];
  if (!stock) stock = std::make_unique<L2StockCache>(code, nMarket, bSnapshotPending);
  return *stock;
}

// Returns 1 when the job has been answered or parked here, and 0 when it is to go on to the
// server. With no request of the same kind under way, an answer aged 12 is asked anew; one aged 5
// is served at once if the snapshot is at most 2 old, and otherwise the job is parked for a new
// snapshot; one aged exactly 10 with an old snapshot is asked anew.
int CProtocolSZSDK2QORSrc::CacheRequest(ISession* pISession, qor::zediv::IJob* pIJob, int nFuncID, Bytes body) {
  const Stock stock = RequestStock(nFuncID, body);
  if (!stock.bOk || !IsL2Redirect(pIJob, stock.nMarket, stock.code)) return 0;
  if (nFuncID == 4650) {
    // The cached answer serves every later request, so it carries everything they may ask.
    for (size_t at : {26, 27, 29}) hqfields::Put<uint8_t>(body, at, 1);
    // SendPushHQRequest asks for the same number of levels, so answer and snapshot are requested
    // with equal depth.
    hqfields::Put<uint8_t>(body, 31, l2records::kPushLevels);
    jobvalue::SetBody(pIJob, body);
  }
  Bytes direct;
  bool bTrigger = false;
  bool bParked = false;
  {
    std::lock_guard lock(m_csData);
    const INT64 now = m_clock();
    const bool bNew = m_mapStockCache.find(hqstock::Key(stock.code, stock.nMarket)) == m_mapStockCache.end();
    L2StockCache& rec = FindOrAddStock(stock.code, stock.nMarket, true);
    // A new stock starts with its snapshot marked pending, so the check after the branches skips
    // it; its asking time and the trigger have to be set here.
    if (bNew) rec.m_tSnapshotAsked = now;
    bTrigger = bNew;
    L2StockCache::Side side = rec.Of(nFuncID);
    bool bAskSnapshot = false;
    // A request of this kind is already at the server, and its answer will serve this job too.
    if (side.bBusy) {
      bParked = true;
    } else if (const INT64 d = now - side.tAns; d > kAnswerFresh) {
      side.bBusy = true;
      bAskSnapshot = true;
    } else if (now - rec.m_tSnapshot <= kSnapshotFresh) {
      Merge(rec, nFuncID);
      direct = side.ans;
      MLOG_INFO(0, "%s", kDirectInTime);
    } else if (d < kAnswerFresh) {
      bParked = true;
      bAskSnapshot = true;
    } else {
      side.bBusy = true;
      bAskSnapshot = true;
    }
    // One snapshot request per stock at a time: further callers rely on the pending one until
    // OnSnapshotArrival or ReleaseStaleSnapshots clears the flag.
    if (bAskSnapshot && !rec.m_bSnapshotPending) {
      rec.m_bSnapshotPending = true;
      rec.m_tSnapshotAsked = now;
      bTrigger = true;
    }
    // Parked under the same lock as the decision; otherwise the awaited answer or snapshot could
    // empty the list first and leave this job behind.
    if (bParked) L2StockCache::Park(side.wait, pIJob, pISession);
  }
  // Delivery happens after the lock is released, so the session's handler does not run while
  // m_csData is held. An empty cached answer is not delivered; that job goes to the server.
  if (!direct.empty()) {
    MLOG_INFO(0, "%s", kDirectFresh);
    jobvalue::SetBody(pIJob, direct);
    SESSIONEVENT event{qor::mobile::Event_JobAns, pISession, pIJob};
    pISession->RecvJob(&event, 0);
    return 1;
  }
  if (bTrigger) {
    MLOG_INFO(0, "%s", kTriggerPushHQ);
    SendPushHQRequest(pISession, stock.code, stock.nMarket);
  }
  if (bParked) return 1;
  std::lock_guard lock(m_csData);
  // Held with a reference, so no later job at the same address is taken for this one.
  if (m_mapJobFuncID.emplace(pIJob, nFuncID).second) pIJob->Set("AddRef");
  m_mapJobReq[pIJob] = std::move(body);
  return 0;
}

// Asks for a snapshot without waiting for it. The job is not entered in m_mapJobFuncID, so
// CacheAnswer passes it by; the data takes effect through OnSnapshotArrival.
void CProtocolSZSDK2QORSrc::SendPushHQRequest(ISession* pISession, const std::string& code, int nMarket) {
  qor::zediv::IJob* pIJob = pISession->CreateJob(jobclass::kRedirect, 0, 5);
  if (!pIJob) return;
  Bytes request(37, 0);
  hqfields::Put<uint16_t>(request, 0, 4680);
  hqfields::Put<uint16_t>(request, 2, static_cast<uint16_t>(nMarket));
  // At most 21 characters go to bytes 4 to 24, so byte 25 stays zero and ends the text before the
  // level count at 26.
  std::memcpy(request.data() + 4, code.data(), std::min<size_t>(code.size(), 21));
  request[26] = l2records::kPushLevels;
  pIJob->Set("ReqNo", 4680);
  jobvalue::SetBody(pIJob, request);
  pIJob->Set("Target", 4);
  pISession->Execute(pIJob);
  pIJob->Release();
}

// Returns 1 when the answered job is held back until the snapshot is in, and 0 when it may
// continue to its session. Jobs that CacheRequest did not register are left untouched.
int CProtocolSZSDK2QORSrc::CacheAnswer(ISession* pISession, qor::zediv::IJob* pIJob) {
  int nFuncID = 0;
  Bytes request;
  {
    std::lock_guard lock(m_csData);
    auto it = m_mapJobFuncID.find(pIJob);
    if (it == m_mapJobFuncID.end()) return 0;
    nFuncID = it->second;
    // Taking the entry out under the lock lets a single call handle the job and makes it
    // responsible for the reference held with the entry.
    m_mapJobFuncID.erase(it);
    auto req = m_mapJobReq.find(pIJob);
    if (req != m_mapJobReq.end()) {
      request = std::move(req->second);
      m_mapJobReq.erase(req);
    }
  }
  // Gives back the reference taken in CacheRequest on every return path below.
  struct JobHold {
    qor::zediv::IJob* p;
    ~JobHold() { p->Release(); }
  } hold{pIJob};
  if (request.empty()) return 0;
  int nErrType = 0;
  pIJob->Get("ErrType", &nErrType);
  char szClass[64] = {};
  pIJob->Get("ObjClsName", szClass, static_cast<int>(sizeof szClass));
  if (std::strcmp(szClass, jobclass::kRedirect) != 0) return 0;
  const Stock stock = RequestStock(nFuncID, request);
  if (!stock.bOk) return 0;
  const Bytes answer = JobBody(pIJob);
  Bytes merged;
  std::vector<L2StockCache::Waiting> waiting;
  {
    std::lock_guard lock(m_csData);
    auto it = m_mapStockCache.find(hqstock::Key(stock.code, stock.nMarket));
    if (it == m_mapStockCache.end()) return 0;
    L2StockCache& rec = *it->second;
    L2StockCache::Side side = rec.Of(nFuncID);
    // An empty answer leaves the previous one in the cache; the time and the busy flag are updated
    // either way.
    if (!answer.empty()) side.ans = answer;
    side.tAns = m_clock();
    side.bBusy = false;
    // The busy flag is already cleared, so OnSnapshotArrival or ReleaseStaleSnapshots will find
    // this job in the list, together with those that waited for the same answer.
    if (rec.m_bSnapshotPending) {
      L2StockCache::Park(side.wait, pIJob, pISession);
      return 1;
    }
    Merge(rec, nFuncID);
    merged = side.ans;
    // Swapped out under the lock, so no other thread can deliver the same jobs again.
    waiting.swap(side.wait);
  }
  if (!merged.empty()) jobvalue::SetBody(pIJob, merged);
  // The jobs that waited for this answer get what it brought, error included.
  DeliverWaiting(waiting, merged, nErrType, false);
  return 0;
}

// Call without m_csData held, since it runs session handlers. A nonzero nErrType is set on the job
// in place of the body. The references to session and job are given up here, and a job without a
// session is released undelivered.
void CProtocolSZSDK2QORSrc::DeliverWaiting(std::vector<L2StockCache::Waiting>& jobs, const Bytes& body, int nErrType,
                                           bool bLog) {
  for (L2StockCache::Waiting& w : jobs) {
    if (nErrType != 0) {
      w.pIJob->Set("ErrType", nErrType);
    } else {
      jobvalue::SetBody(w.pIJob, body);
    }
    if (w.pISession) {
      SESSIONEVENT event{qor::mobile::Event_JobAns, w.pISession, w.pIJob};
      w.pISession->RecvJob(&event, 0);
      w.pISession->Release();
    }
    if (bLog) MLOG_INFO(0, kAfterPushHQ, static_cast<void*>(w.pIJob));
    w.pIJob->Release();
  }
  jobs.clear();
}

// Stores the snapshot under its market and code, adding the stock if it is unknown, then merges it
// into the cached answers and releases the jobs that waited for it. pStats is passed to the single
// merge alone.
void CProtocolSZSDK2QORSrc::OnSnapshotArrival(const Bytes& snapshot, CJsonVariant* pStats) {
  const platform::ByteReader r(snapshot);
  MLOG_INFO(0, "PushData ItemNum=%d Now=%f,Vol=%d", r.at<int32_t>(39), static_cast<double>(r.at<float>(59)),
            r.at<int32_t>(67));
  MLOG_INFO(0, "PushData has_bspnum=%d ----------------\r\n", static_cast<int>(r.at<uint8_t>(24)));
  std::vector<L2StockCache::Waiting> singles;
  std::vector<L2StockCache::Waiting> multis;
  Bytes single;
  Bytes multi;
  {
    std::lock_guard lock(m_csData);
    L2StockCache& rec = FindOrAddStock(TextField(snapshot, 2, 22), r.at<int16_t>(0), false);
    rec.m_bufSnapshot = snapshot;
    // Jobs parked behind a request at the server wait for its answer; the cached answer
    // is older than what they asked for, or empty.
    if (!rec.m_bMultiBusy) {
      L2StockCache::MergeSnapshotToMultiAns(rec.m_bufMultiAns, snapshot, rec.m_bufSingleAns);
      multis.swap(rec.m_arrMultiWait);
    }
    if (!rec.m_bSingleBusy) {
      L2StockCache::MergeSnapshotToSingleAns(rec.m_bufSingleAns, snapshot, pStats);
      singles.swap(rec.m_arrSingleWait);
    }
    // Copied so that delivery can run after the lock is released, while other threads change the
    // record.
    single = rec.m_bufSingleAns;
    multi = rec.m_bufMultiAns;
    // Cleared even when a side is still busy: CacheAnswer then finds nothing pending, merges the
    // stored snapshot itself and delivers at once.
    rec.m_bSnapshotPending = false;
    rec.m_tSnapshot = m_clock();
  }
  DeliverWaiting(singles, single, 0, true);
  DeliverWaiting(multis, multi, 0, true);
}

// Frees jobs whose snapshot has not come within kSnapshotWait. now must come from the same clock
// as m_clock, as it is compared with times taken from there.
void CProtocolSZSDK2QORSrc::ReleaseStaleSnapshots(INT64 now) {
  struct Release {
    std::vector<L2StockCache::Waiting> jobs;
    Bytes answer;
  };
  std::vector<Release> released;
  {
    std::lock_guard lock(m_csData);
    for (auto& [key, stock] : m_mapStockCache) {
      L2StockCache& rec = *stock;
      if (!rec.m_bSnapshotPending || now - rec.m_tSnapshotAsked < kSnapshotWait) continue;
      rec.m_bSnapshotPending = false;
      MLOG_NOTICE(-1, "level-2 snapshot of %s not in after %lld s: answers go out unmerged", key.c_str(),
                  static_cast<long long>(now - rec.m_tSnapshotAsked));
      for (int nFuncID : {4650, 4651}) {
        L2StockCache::Side side = rec.Of(nFuncID);
        // A busy side keeps its jobs. With the pending flag now off, the server's answer releases
        // them through CacheAnswer.
        if (side.bBusy || side.wait.empty()) continue;
        released.push_back({{}, side.ans});
        released.back().jobs.swap(side.wait);
      }
    }
  }
  // A cached answer goes out as it is; without one the jobs get the timeout error.
  for (Release& r : released) DeliverWaiting(r.jobs, r.answer, r.answer.empty() ? kErrTimedOut : 0, false);
}
