// The working half of the request cache: what it does when a job is about to be sent and
// when an answer arrives (batches, cache keys, expiry, merging, weak-network mode).
#include "appcore/CDataCache.h"

#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/TextHelpers.h"
#include "appcore/TReferPtr.h"
#include "appcore/XLog.h"
#include "clib/ClibMD5.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/XmlCodePages.h"
#include "foundation/Bytes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using platform::Bytes;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;
using qor::zediv::IJob;

namespace {

constexpr int kNeverCachedFunc = 4680;
constexpr int kRefreshJobType = 5;
constexpr int kHiddenErrCode = 200002;
constexpr int kHiddenErrType = 102;
// 隐藏页面请求,且无缓存数据, in the core's GBK
constexpr LPCSTR kHiddenErrInfo =
    "\xd2\xfe\xb2\xd8\xd2\xb3\xc3\xe6\xc7\xeb\xc7\xf3,\xc7\xd2\xce\xde\xbb\xba\xb4\xe6\xca\xfd\xbe\xdd";
// Below the switch-on average by this much, the weak-network mode ends again.
constexpr UINT kRecoverMarginMs = 50;

// Called with m_csState held, because the counters in f change under that lock.
void LogFrame(LPCSTR lpszWhat, const RequestInfo& info, const PageFrameInfo& f) {
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0,
          "%s(Key=%s,Func=%s,BatchID=%d,StartRefresh=%llu,RefreshCpl=%llu,CacheDirectRetNum=%d,CacheTimeInRetNum=%d,"
          "JobTotalNum=%d,SendNum=%d,MergeReqNum=%d,RevcNum=%d,AllReqUseTime=%llu)",
          lpszWhat, info.Key.c_str(), info.FuncID.c_str(), f.BatchID, static_cast<unsigned long long>(f.StartRefresh),
          static_cast<unsigned long long>(f.RefreshCpl), f.CacheDirectRetNum, f.CacheTimeInRetNum, f.JobTotalNum,
          f.SendNum, f.MergeReqNum, f.RevcNum, static_cast<unsigned long long>(f.AllReqUseTime));
}

// The quote fields a 4650 or single-stock 4651 request asks for, read within the body.
void LogRequestFields(int nFuncID, const Bytes& body, const RequestInfo& info) {
  // The body is decoded for the log alone, so the work is skipped when the level would drop the
  // line.
  if (g_DataCacheLog.GetLevel() < XLOG_INFO) return;
  const platform::ByteReader req(body);
  if (nFuncID == 4650) {
    // Takes at most 22 bytes from offset 4 and no more than the body has: a 10-byte body gives 6,
    // one of 4 bytes or fewer gives none. The text then ends at the first zero byte, if there is
    // one.
    const std::span<const uint8_t> code = req.sub(4, std::min<uint64_t>(22, body.size() > 4 ? body.size() - 4 : 0));
    const std::string text(code.begin(), std::find(code.begin(), code.end(), 0));
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0,
            "4650----code=%s,has_hqinfo=%d,has_extinfo=%d,has_statinfo=%d,has_cwinfo=%d,has_bspnum=%d", text.c_str(),
            req.at<int8_t>(26), req.at<int8_t>(27), req.at<int8_t>(28), req.at<int8_t>(29), req.at<int8_t>(31));
  } else if (nFuncID == 4651 && req.at<uint16_t>(22) == 1) {
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "4651----code=%s,mars1=%x,marks2=%x", info.Code.c_str(), req.at<uint32_t>(2),
            req.at<uint32_t>(6));
  }
}

}  // namespace

// Returns the name under which lifetimes and rows are kept: the request number as text for a
// redirect job, the Name value for an InetTQL job. An empty result makes OnSendBefore let the job
// pass uncached, which is how 4680 and other job classes are left out.
std::string CDataCache::GetFuncKey(IJob* pIJob, const std::string& strClass) {
  if (strClass == jobclass::kRedirect) {
    const int nReqNo = jobvalue::Int(pIJob, "ReqNo");
    return nReqNo == kNeverCachedFunc ? std::string() : std::to_string(nReqNo);
  }
  if (strClass == jobclass::kInetTQL) return jobvalue::Text(pIJob, "Name", 64);
  return {};
}

// Needs info.FuncID to be set already, and fills in Target, Code, SetCode and Key. A FuncID that
// does not start with a number is passed to the stock lookup as 0.
void CDataCache::MakeCacheKey(IJob* pIJob, const std::string& strClass, const Bytes& body, RequestInfo& info) {
  info.Target = strClass == jobclass::kRedirect ? jobvalue::Int(pIJob, "Target") : 0;
  const int nFuncID = static_cast<int>(std::atol(info.FuncID.c_str()));
  char szCode[32] = {};
  GetHQReqStockKey(nFuncID, body.data(), static_cast<int>(body.size()), szCode, sizeof szCode, &info.SetCode);
  info.Code = szCode;
  // An empty body may have a null data pointer; this gives the hash a valid address to go with
  // length 0.
  static const uint8_t kNoBytes = 0;
  char szMD5[33] = {};
  clibMD5ToHex(body.empty() ? &kNoBytes : body.data(), static_cast<int>(body.size()), szMD5);
  // Two requests share a key when body and target are equal: a target of 3 gives 32 hex digits
  // followed by "_3". The function is not part of it, so the store lookups pass FuncID beside the
  // key.
  info.Key = std::string(szMD5) + "_" + std::to_string(info.Target);
  LogRequestFields(nFuncID, body, info);
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "GetKey FuncID=%s,code=%s, MD5=%s", info.FuncID.c_str(), info.Code.c_str(),
          info.Key.c_str());
}

// A request counts as hidden when the service answers 0 to IfSubscribeStock and nonzero to
// IfCurPageStock for its stock, written like "600000,1". Without the service no request is hidden,
// so requests take the ordinary route.
bool CDataCache::IsHidePageReq(const RequestInfo& info) {
  qor::mobile::IDataService* pISvr = MaintainSvr();
  if (!pISvr) return false;
  const std::string strStock = info.Code + "," + std::to_string(info.SetCode);
  if (pISvr->GetOpt("IfSubscribeStock", strStock.c_str()) != 0) return false;
  return pISvr->GetOpt("IfCurPageStock", strStock.c_str()) != 0;
}

bool CDataCache::IsCacheExpired(const CacheRecord& record, const RequestInfo& info, bool bRedirect) {
  // A row without an update time has no answer to age, so it counts as expired whatever the
  // lifetime.
  if (record.UpdateTime == 0) return true;
  const INT64 nLifetime = m_lifetimes.LifetimeOf(info.FuncID, bRedirect);
  // An age equal to the lifetime is still fresh: with 5000 ms, an age of 5000 passes and 5001 is
  // expired.
  const bool bExpired = nLifetime < m_clock() - record.UpdateTime;
  if (!bExpired) {
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "Func=%s 未超时,使用缓存数据（MD=%s,Code=%s,SetCode=%d）",
            CacheLifetimeTable::ConvertedKey(info.FuncID).c_str(), info.Key.c_str(), info.Code.c_str(), info.SetCode);
  }
  return bExpired;
}

// Callers share ownership of the frame, so one that is still counting can go on using it after the
// map has dropped it. With bCreate false a batch already cleared away gives null.
std::shared_ptr<PageFrameInfo> CDataCache::FrameOf(int nBatchID, bool bCreate) {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  auto it = m_mapFrame.find(nBatchID);
  if (it != m_mapFrame.end()) return it->second;
  if (!bCreate) return nullptr;
  auto pFrame = std::make_shared<PageFrameInfo>();
  pFrame->StartRefresh = m_clock();
  pFrame->BatchID = nBatchID;
  m_mapFrame.emplace(nBatchID, pFrame);
  return pFrame;
}

// On true the caller takes over the reference the entry held and must release it. Find and erase
// happen under one lock, so when two paths compete for the same job just one of them gets true.
bool CDataCache::TakePending(IJob* pIJob, RequestInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  auto it = m_mapJob2CInfo.find(pIJob);
  if (it == m_mapJob2CInfo.end()) return false;
  info = it->second;
  m_mapJob2CInfo.erase(it);
  return true;
}

// Marks the job as answered by the cache. When JobDataString holds a JSON object its other members
// are kept and CacheFlag is added; otherwise the text is replaced.
void CDataCache::SetCacheFlag(IJob* pIJob) {
  const std::string text = jobvalue::Text(pIJob, "JobDataString", 8192);
  CJsonVariant* pRoot = text.empty() ? nullptr : CJson::ParseText(text.c_str(), XMLCP_GBK, XMLCP_GBK);
  if (CJsonVariant::GetType(pRoot) == JT_OBJECT) {
    CJsonVariant* pFlag = CJsonVariant::NewInteger(1);
    CJsonVariant::SetItem(pRoot, "CacheFlag", pFlag);
    CJsonVariant::Release(pFlag);
    TClibStr rendered;
    CJsonVariant::Render(pRoot, TRUE, rendered);
    pIJob->Set("JobDataString", rendered.GetString());
  } else {
    // Nothing to keep (no text, null, or no object to carry a member).
    pIJob->Set("JobDataString", "{\"CacheFlag\":1}");
  }
  CJsonVariant::Release(pRoot);
}

int CDataCache::OnSendBefore(ISession* pISession, SESSIONEVENT* pEvent) {
  // The session stays alive for the length of the hook call.
  const TReferPtr<ISession> hold(pISession);
  MLOG_MUST(pEvent && pEvent->pIJob, "pEvent->pIJob != NULL");
  if (!pEvent || !pEvent->pIJob) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    // A job already pending goes straight out. SendThrough enters a refresh job in the map before
    // passing it to Execute, so without this test the hook would try to cache and merge the
    // cache's own request.
    if (m_mapJob2CInfo.count(pEvent->pIJob) != 0) return 0;
  }
  const std::string strClass = jobvalue::Text(pEvent->pIJob, "ObjClsName", 64);
  const std::string strFuncKey = GetFuncKey(pEvent->pIJob, strClass);
  // Nothing has been counted or queued yet at this point, so a job turned away here leaves no
  // trace in the frames.
  if (strFuncKey.empty() || !m_bCacheOn || !m_lifetimes.IsCacheFunc(strFuncKey)) return 0;
  return HandleCachedSend(pISession ? pISession : pEvent->pISession, pEvent, strFuncKey);
}

void CDataCache::AnswerFromStore(ISession* pISession, IJob* pIJob, const CacheRecord& record) {
  // With no stored answer the job still has to be completed, so it gets the hidden-page error. The
  // cache flag is set in both cases.
  if (!record.AnsData.empty()) {
    jobvalue::SetBody(pIJob, record.AnsData);
  } else {
    pIJob->Set("ErrInfo", kHiddenErrInfo);
    pIJob->Set("ErrCode", kHiddenErrCode);
    pIJob->Set("ErrType", kHiddenErrType);
  }
  SetCacheFlag(pIJob);
  SESSIONEVENT answer{qor::mobile::Event_JobAns, pISession, pIJob};
  // Called without m_csState, since the delivery may lead back into the cache.
  pISession->RecvJob(&answer, 0);
}

// Chooses between the stored answer, the network, or both. A fresh answer is used directly, as is
// a stale one while disconnected. A hidden request in weak mode is answered even with nothing
// stored. A stale answer goes to the network in normal mode, while in weak mode it is delivered
// and refreshed behind the caller's back. A request with no stored answer that is not both hidden
// and weak goes to SendThrough, connected or not.
int CDataCache::HandleCachedSend(ISession* pISession, SESSIONEVENT* pEvent, const std::string& strFuncKey) {
  if (!pISession) return 0;
  // The session stays alive for the length of the hook call.
  const TReferPtr<ISession> hold(pISession);
  IJob* pIJob = pEvent->pIJob;
  const std::string strClass = jobvalue::Text(pIJob, "ObjClsName", 64);
  const Bytes body = jobvalue::Data(pIJob, "Body");
  RequestInfo info;
  info.SendTime = m_clock();
  info.FuncID = strFuncKey;
  info.BatchID = NextBatchID();
  MakeCacheKey(pIJob, strClass, body, info);
  const std::shared_ptr<PageFrameInfo> pFrame = FrameOf(info.BatchID, true);
  {
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    // Counted for each cacheable request, before it is known whether it will be sent, merged or
    // answered from the store.
    ++pFrame->JobTotalNum;
  }
  CacheRecord record;
  m_pStore->LoadByKey(record, info.Key, info.FuncID);
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "原始请求 FuncID=%s,code=%s, MD5=%s,pIJob=%p", info.FuncID.c_str(),
          info.Code.c_str(), info.Key.c_str(), static_cast<void*>(pIJob));

  const bool bHidden = IsHidePageReq(info);
  const bool bExpired = IsCacheExpired(record, info, strClass == jobclass::kRedirect);
  const bool bCached = !record.AnsData.empty();
  const bool bConnected = pISession->IsConnected();
  // Connection and mode are read once, so the decisions below agree with each other even if
  // another thread changes them meanwhile.
  const bool bWeak = GetWeakNetwork() == 1;
  // Example: lifetime 5000 ms and age 8000. Disconnected, the old answer is returned here;
  // connected in normal mode, the test fails and the next one sends the request.
  if ((bCached && (!bExpired || !bConnected)) || (bHidden && bWeak)) {
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "缓存未超时,直接应答缓存数据(ReqNo=%s;REQMD5=%s,HidePageReq=%d)",
            info.FuncID.c_str(), info.Key.c_str(), bHidden ? 1 : 0);
    AnswerFromStore(pISession, pIJob, record);
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    ++pFrame->CacheTimeInRetNum;
    return 1;
  }
  // Passing false lets the job wait behind an identical one; the result is 0 when the session is
  // to send it.
  if ((!bWeak && bConnected) || !bCached) return SendThrough(pISession, pIJob, pFrame, info, record, body, false);
  if (!bConnected) {
    AnswerFromStore(pISession, pIJob, record);
    return 1;
  }
  // Weak network, connected, stale: the stored answer now, a refresh in the background.
  IJob* pIRefresh = CreateRefreshJob(pISession, strFuncKey, strClass, pIJob, body);
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "弱网络模式下,且是链接状态,则先应该缓存数据(Key=%s,Func=%s,JobRefresh=%p)",
          info.Key.c_str(), info.FuncID.c_str(), static_cast<void*>(pIRefresh));
  // The refresh job was built first because it reads Target from pIJob, which is handed on to the
  // receiver here.
  AnswerFromStore(pISession, pIJob, record);
  // A refresh that could not be created is skipped; the caller has its answer either way. The
  // request's own info is reused, so the refresh has the same cache and merge key.
  if (pIRefresh) SendThrough(pISession, pIRefresh, pFrame, info, record, body, true);
  return 1;
}

// Builds a job that asks the same question as pIRequest, with the same class, target, function and
// body, so that its answer belongs to the same row. SendThrough later gives up the reference
// returned here. The result is null when the session creates no job.
IJob* CDataCache::CreateRefreshJob(ISession* pISession, const std::string& strFuncKey, const std::string& strClass,
                                   IJob* pIRequest, const Bytes& body) {
  IJob* pIJob = pISession->CreateJob(strClass.c_str(), 0, kRefreshJobType);
  if (!pIJob) return nullptr;
  if (strClass == jobclass::kRedirect) {
    pIJob->Set("Target", jobvalue::Int(pIRequest, "Target"));
    pIJob->Set("ReqNo", static_cast<int>(std::atol(strFuncKey.c_str())));
  } else if (strClass == jobclass::kInetTQL) {
    pIJob->Set("Name", strFuncKey.c_str());
  } else {
    MLOG_MUST(false, "FALSE");
  }
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  pIJob->Set("JobDataString", "{\"CacheReq\":1}");
  return pIJob;
}

// Decides under one lock whether a job goes out or joins an identical one. Since bInFlight is
// tested and set without releasing the lock, two threads with the same request cannot both see it
// idle and both send.
CDataCache::MergeResult CDataCache::MergeRequest(IJob* pIJob, const RequestInfo& info, bool bMayWait) {
  std::lock_guard<std::recursive_mutex> lock(m_csState);
  // The lookup creates an empty slot for a new key, and the reference lets the next lines fill
  // that slot in place.
  std::shared_ptr<MergeInfo>& pMerge = m_mapMerge[info.MergeKey()];
  if (!pMerge) {
    pMerge = std::make_shared<MergeInfo>();
    pMerge->tCreate = m_clock();
    pMerge->BatchID = info.BatchID;
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0,
            "创建合并请求信息 BatchID=%d Key=%s FuncName=%s,JobP=%p,Count=%d,InfoCachePtr=%p", info.BatchID,
            info.Key.c_str(), info.FuncID.c_str(), static_cast<void*>(pIJob), static_cast<int>(pMerge->waiting.size()),
            static_cast<void*>(pMerge.get()));
  }
  // Joining needs a request that is out and belongs to the same batch. Otherwise the job is sent
  // itself.
  if (pMerge->bInFlight && pMerge->BatchID == info.BatchID) {
    if (!bMayWait) return MergeResult::Busy;
    // The reference keeps the waiting job alive until AnswerMergedRequests has answered it, or
    // until the destructor drops it.
    pIJob->Set("AddRef");
    pMerge->waiting.push_back(pIJob);
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "合并请求信息 BatchID=%d Key=%s FuncName=%s,JobP=%p,Count=%d,InfoCachePtr=%p",
            info.BatchID, info.Key.c_str(), info.FuncID.c_str(), static_cast<void*>(pIJob),
            static_cast<int>(pMerge->waiting.size()), static_cast<void*>(pMerge.get()));
    return MergeResult::Wait;
  }
  pMerge->bInFlight = true;
  return MergeResult::Send;
}

// Result 0 means the session sends pISend itself; 1 means it must not. For a refresh job the
// function also owns the creation reference and releases it on each way out.
int CDataCache::SendThrough(ISession* pISession, IJob* pISend, const std::shared_ptr<PageFrameInfo>& pFrame,
                            const RequestInfo& info, const CacheRecord& record, const Bytes& body, bool bRefresh) {
  const MergeResult merge = MergeRequest(pISend, info, !bRefresh);
  if (merge != MergeResult::Send) {
    if (merge == MergeResult::Wait) {
      std::lock_guard<std::recursive_mutex> lock(m_csState);
      ++pFrame->MergeReqNum;
    } else {
      // An identical request is already out; its answer refreshes the row.
      pISend->Release();
    }
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "Func=%s 拦截请求 （MD=%s,Code=%s,SetCode=%d,pJob=%p）", info.FuncID.c_str(),
            info.Key.c_str(), info.Code.c_str(), info.SetCode, static_cast<void*>(pISend));
    return 1;
  }
  // A first request gets its row now, with its stock text, like "600000,1,0" for code, set code
  // and target, and its body. The answer is written later by OnRecvAfter.
  if (!record.bFound) {
    CacheRecord inserted;
    const std::string strStock = info.Code + "," + std::to_string(info.SetCode) + "," + std::to_string(info.Target);
    m_pStore->InsertRequest(inserted, info.Key, strStock, info.FuncID, body);
  }
  {
    // The pending entry and the send count have to exist before the job goes out: an answer can
    // arrive on another thread at once, and OnRecvAfter ignores a job it finds no entry for.
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    if (bRefresh) ++pFrame->CacheDirectRetNum;
    ++pFrame->SendNum;
    LogFrame("页面帧情况记录", info, *pFrame);
    // The reference is added just for a new entry, so overwriting an existing one does not leave a
    // surplus. Doing it under the lock keeps TakePending from handing over an entry whose
    // reference is not there yet.
    if (m_mapJob2CInfo.insert_or_assign(pISend, info).second) pISend->Set("AddRef");
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "m_mapJob2CInfo.SetAt------ JobP=%p", static_cast<void*>(pISend));
  }
  if (!bRefresh) {
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "未拦截请求 FuncID=%s,code=%s, MD5=%s,pIJob=%p", info.FuncID.c_str(),
            info.Code.c_str(), info.Key.c_str(), static_cast<void*>(pISend));
    return 0;
  }
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "发送后台数据刷新(Key=%s,ReqNo=%s)", info.Key.c_str(), info.FuncID.c_str());
  RequestInfo unsent;
  // Both tests are needed. If the answer hook has taken the entry already, it has also answered
  // the waiting jobs and released the reference, and doing it again would release twice.
  if (pISession->Execute(pISend) != 0 && TakePending(pISend, unsent)) {
    // The refresh never went out: nothing will answer it, so the requests that joined it
    // get the stored answer now and the batch does not wait for it.
    {
      std::lock_guard<std::recursive_mutex> lock(m_csState);
      // Takes back what was counted above. With 2 sent and 1 received this leaves 1 and 1, and
      // NextBatchID drops the frame when the following batch begins.
      --pFrame->SendNum;
      --pFrame->CacheDirectRetNum;
    }
    // A copy, because the call takes a record it may change; with the empty body given here the
    // stored answer stays as it is.
    CacheRecord stored = record;
    AnswerMergedRequests(pISession, stored, info, nullptr, {});
    // This gives up the pending entry's reference; the release after the block gives up the one
    // from creation.
    pISend->Release();
  }
  pISend->Release();
  XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "Func=%s 拦截请求3 （MD=%s,Code=%s,SetCode=%d,pJob=%p）", info.FuncID.c_str(),
          info.Key.c_str(), info.Code.c_str(), info.SetCode, static_cast<void*>(pISend));
  return 1;
}

void CDataCache::AnswerMergedRequests(ISession* pISession, CacheRecord& record, const RequestInfo& info,
                                      IJob* pIAnswered, const Bytes& body) {
  if (!body.empty()) {
    // The change reaches the caller through the reference: OnRecvAfter writes this same record to
    // the store afterwards.
    record.AnsData = body;
    record.FullUpdateTime = m_clock();
  }
  std::vector<IJob*> waiting;
  std::shared_ptr<MergeInfo> pMerge;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "应答后处理 BatchID=%d Key=%s FuncName=%s,JobP=%p", info.BatchID,
            info.Key.c_str(), info.FuncID.c_str(), static_cast<void*>(pIAnswered));
    auto it = m_mapMerge.find(info.MergeKey());
    if (it != m_mapMerge.end()) {
      pMerge = it->second;
      pMerge->bInFlight = false;
      // The list is taken over and the merge record erased in one step. An identical request that
      // comes later finds no record and is sent, instead of joining a list nobody will answer.
      waiting.swap(pMerge->waiting);
      m_mapMerge.erase(it);
    }
  }
  if (pMerge) {
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "应答后处理 BatchID=%d Key=%s FuncName=%s,JobP=%p,Count=%d,InfoCachePtr=%p",
            info.BatchID, info.Key.c_str(), info.FuncID.c_str(), static_cast<void*>(pIAnswered),
            static_cast<int>(waiting.size()), static_cast<void*>(pMerge.get()));
  }
  // With no answered job both codes are 0, so the waiting requests take the branch that hands out
  // the stored answer.
  const int nErrType = pIAnswered ? jobvalue::Int(pIAnswered, "ErrType") : 0;
  const int nErrCode = pIAnswered ? jobvalue::Int(pIAnswered, "ErrCode") : 0;
  const std::string strErrInfo = pIAnswered ? jobvalue::Text(pIAnswered, "ErrInfo", 1024) : std::string();
  for (IJob* pIWaiting : waiting) {
    // An error is passed on as it is, rather than covered by an older stored answer.
    if (nErrType != 0 || nErrCode != 0) {
      pIWaiting->Set("ErrType", nErrType);
      pIWaiting->Set("ErrCode", nErrCode);
      pIWaiting->Set("ErrInfo", strErrInfo.c_str());
    } else {
      jobvalue::SetBody(pIWaiting, record.AnsData);
    }
    SESSIONEVENT answer{qor::mobile::Event_JobAns, pISession, pIWaiting};
    // A waiting job has no pending entry, so if its answer passes through OnRecvAfter it is
    // neither counted nor stored again.
    pISession->RecvJob(&answer, 0);
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "合并请求信息应答 BatchID=%d Key=%s FuncName=%s,JobP=%p", info.BatchID,
            info.Key.c_str(), info.FuncID.c_str(), static_cast<void*>(pIWaiting));
    // Gives back the reference MergeRequest added when the job was queued.
    pIWaiting->Release();
  }
  // Done after the waiting jobs have their answers, so the splitting does not delay them; an error
  // or empty answer has nothing to split.
  if (!body.empty()) {
    m_pStore->SplitMultiStockAnswer(info.FuncID, body.data(), static_cast<int>(body.size()), info.Target, info.BatchID,
                                    info.Key);
  }
}

int CDataCache::OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) {
  // The session stays alive for the length of the hook call.
  const TReferPtr<ISession> hold(pISession);
  MLOG_MUST(pEvent && pEvent->pIJob, "pEvent->pIJob != NULL");
  if (!pEvent || !pEvent->pIJob || !m_bCacheOn) return 0;
  IJob* pIJob = pEvent->pIJob;
  const std::string strClass = jobvalue::Text(pIJob, "ObjClsName", 64);
  if (strClass != jobclass::kRedirect && strClass != jobclass::kInetTQL) return 0;
  const int nErrCode = jobvalue::Int(pIJob, "ErrCode");
  const int nErrType = jobvalue::Int(pIJob, "ErrType");
  // An answer with an error yields an empty body, which keeps the stored answer from being
  // overwritten further down.
  const Bytes body = nErrCode == 0 && nErrType == 0 ? jobvalue::Data(pIJob, "Body") : Bytes();
  RequestInfo info;
  std::shared_ptr<PageFrameInfo> pFrame;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    // Jobs that were not sent through the cache have no entry and end here. FrameOf takes the same
    // lock again just below, which works because it is recursive.
    if (!TakePending(pIJob, info)) return 0;
    pFrame = FrameOf(info.BatchID, false);
  }
  ISession* pIDeliver = pISession ? pISession : pEvent->pISession;
  CacheRecord record;
  m_pStore->LoadByKey(record, info.Key, info.FuncID);
  // Comes before UpdateAnswer because it puts the new body into the record that is then saved.
  if (pIDeliver) AnswerMergedRequests(pIDeliver, record, info, pIJob, body);
  if (!body.empty()) m_pStore->UpdateAnswer(record);
  if (pFrame) CountAnswer(info, pFrame);
  pIJob->Release();  // the reference the pending entry held
  return 0;
}

// Adds one answer to its frame and sets the network mode from the batch's running average. The
// average is formed anew after each answer, so the mode can change before the batch is complete.
void CDataCache::CountAnswer(const RequestInfo& info, const std::shared_ptr<PageFrameInfo>& pFrame) {
  bool bChanged = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csState);
    PageFrameInfo& f = *pFrame;
    const INT64 tNow = m_clock();
    ++f.RevcNum;
    f.AllReqUseTime += tNow - info.SendTime;
    const auto nAverage = static_cast<UINT>(f.AllReqUseTime / f.RevcNum);
    // With a threshold of 300, answers taking 200 and 500 ms average 350 and switch the weak mode
    // on.
    if (nAverage > m_nAverageUseTime) {
      XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "请求平均数据超时，切换为弱网络模式(AverageUseTime=%d,BatchID=%d)",
              static_cast<int>(nAverage), f.BatchID);
      m_nWeakNetwork = 1;
      bChanged = true;
    }
    LogFrame("应答后页面处理完成", info, f);
    // The last outstanding answer retires the frame from the map; the caller's pointer keeps it
    // valid for the rest of this block.
    if (f.RevcNum == f.SendNum) {
      if (m_nWeakNetwork == 1) bChanged = true;
      f.RefreshCpl = tNow;
      auto it = m_mapFrame.find(f.BatchID);
      // The comparison makes sure that the entry removed is this very frame and not another one
      // under the same number.
      if (it != m_mapFrame.end() && it->second == pFrame) m_mapFrame.erase(it);
      XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "应答后页面处理完成,清理帧信息(Key=%s,Func=%s,BatchID=%d", info.Key.c_str(),
              info.FuncID.c_str(), f.BatchID);
    }
    // A threshold below the margin recovers only at 0 ms instead of wrapping round to
    // "always", which would end the weak mode in the same answer that began it.
    const UINT nRecover = m_nAverageUseTime > kRecoverMarginMs ? m_nAverageUseTime - kRecoverMarginMs : 0;
    // With a threshold of 300 the weak mode ends at 250 or less. An average from 251 to 300 leaves
    // the mode as it is, which keeps it from flipping with small changes around the threshold.
    if (nAverage <= nRecover) {
      if (m_nWeakNetwork == 1) {
        XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "请求平均数据正常，模式恢复正常(AverageUseTime=%d,BatchID=%d)",
                static_cast<int>(nAverage), f.BatchID);
      }
      m_nWeakNetwork = 0;
    }
  }
  if (bChanged) {
    XLOG_AT(g_DataCacheLog, XLOG_INFO, 0, "模块数据更新(Key=%s,Func=%s)", info.Key.c_str(), info.FuncID.c_str());
  }
}
