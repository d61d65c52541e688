// The quote maintenance service as a session hook: requests answered from maintained data
// or registered for first data, answers handed over, the server clock learnt, subscription
// answers routed by tag, and pushes applied once and copied to every view that shows them.
#include "marketdata/CHQDataMaintainSvr.h"
#include "marketdata/HQRecordFields.h"
#include "marketdata/HQRecordLayout.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"
#include "clib/ClibDateTime.h"
#include "docs/CJsonRef.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/XmlCodePages.h"

#include <cstdio>
#include <cstring>
#include <ctime>

using hqfields::Get;
using hqfields::Put;
using platform::Bytes;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

// The event numbers of RecvJob: AnswerLocally delivers its answers with the first, OnPush its
// copies with the second.
constexpr int kEventAnswer = 16;
constexpr int kEventPush = 23;

// Limits both directions: requests with other numbers pass OnSendBefore untouched, and answers
// with other numbers are not stored.
bool Handled(int nFuncID) {
  switch (nFuncID) {
  case 4650:
  case 4651:
  case 4653:
  case 4654:
  case 4655:
  case 4671:
  case 4680: return true;
  default: return false;
  }
}

// Must give the same "code,market" text as the keys of the maintained stocks and view sets, for
// example "600000,1", or the lookups miss.
std::string Key(const std::string& code, int nDoMain) { return code + "," + std::to_string(nDoMain); }

std::string Hex(const BYTE* p, int n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < n; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

// Seconds of the UTC day plus eight hours: 5400, which is 01:30 UTC, gives 34200, which is 09:30.
// The inner additions keep the remainder positive for negative times. The sum is not wrapped, so
// it runs from 28800 to 115199.
int SecondsOfDayAt8(INT64 t) { return static_cast<int>(((t % 86400) + 86400) % 86400) + 28800; }

// What the job data asks for: bSkip passes the request by, bTagged wants held data without a
// probe, bSelfSend goes to the server although data may be held, and bCacheFlag keeps the answer
// from being stored.
struct JobDataFlags {
  bool bSkip = false;
  bool bTagged = false;
  bool bSelfSend = false;
  bool bCacheFlag = false;
};

// Empty text or text that is not a JSON object leaves all flags false. The operation names are
// compared with case, so "GetTICK" counts and "GetTick" does not.
JobDataFlags ReadJobData(const std::string& text) {
  JobDataFlags flags;
  if (text.empty()) return flags;
  CJsonVariant* pRoot = CJson::ParseText(text.c_str(), XMLCP_GBK, XMLCP_GBK);
  if (CJsonVariant::GetType(pRoot) == JT_OBJECT) {
    auto integer = [pRoot](LPCSTR lpszKey) { return CJsonVariant::AsInteger(JsonItem(pRoot, lpszKey).get()); };
    flags.bSkip = integer("CacheReq") == 1 || integer("NoUpdate") == 1;
    flags.bCacheFlag = integer("CacheFlag") == 1;
    flags.bSelfSend = integer("SelfSend") == 1;
    const std::string oper = CJsonVariant::AsStr(JsonItem(pRoot, "OperType").get(), TRUE).GetString();
    for (const char* tagged : {"GetZST", "GetFXT", "GetTICK", "GetHQInfo", "GetCombHQ", "GetQueue"})
      flags.bTagged = flags.bTagged || oper == tagged;
  }
  CJsonVariant::Release(pRoot);
  return flags;
}

}  // namespace

// The request serves the log alone and may be null; code and market are then logged as empty and
// 0. On false AnswerLocally lets the request go to the server, while OnRecvAfter drops the answer.
bool CHQDataMaintainSvr::CheckAnswerLength(qor::zediv::IJob* pIJob, int nFuncID, const Bytes* pReq, const BYTE* pAns,
                                           int nAnsLen) {
  const std::span<const uint8_t> ans(pAns, pAns && nAnsLen > 0 ? static_cast<size_t>(nAnsLen) : 0);
  if (HQAnswerLengthOk(nFuncID, ans)) return true;
  std::string code;
  short market = 0;
  if (pReq) GetHQReqStockKeyStr(nFuncID, pReq->data(), static_cast<int>(pReq->size()), code, &market);
  MLOG_ERR(-1, "数据错误 FuncID=%d,Code=%s,SetCode=%d,pIJob=%p, AnsLen=%d,Data=%s", nFuncID, code.c_str(), market,
           static_cast<void*>(pIJob), nAnsLen, Hex(ans.data(), static_cast<int>(ans.size())).c_str());
  return false;
}

// The first session seen is kept with a reference of its own, and later ones do not replace it.
// The client is looked up again at each call until one is found.
void CHQDataMaintainSvr::AdoptSession(ISession* pISession) {
  std::lock_guard lock(m_csLock);
  if (!m_pISession && pISession) {
    pISession->AddRef();
    m_pISession = pISession;
  }
  if (!m_pIMBClient && pISession) m_pIMBClient = m_pIAppCore->FindMBClientBySession(pISession);
}

// Decides between three ways: answer from held data, register the request so that its answer is
// stored, or let it pass unnoticed. The result is non-zero only in the first case.
int CHQDataMaintainSvr::OnSendBefore(ISession* pISession, SESSIONEVENT* pEvent) {
  qor::zediv::IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  if (!pIJob) {
    MLOG_ERR(-1, "%s %s", "pEvent->pIJob != NULL", "Must be True");
    return 0;
  }
  const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
  Bytes body = jobvalue::Data(pIJob, "Body");
  // The market tested is that of the current stock, not of the request: while it is above 1, no
  // request is answered or registered here.
  if (body.empty() || GetCurSetCodeLocked() > 1) return 0;
  int nFuncID = 0;
  // Jobs of other classes keep number 0, which Handled refuses.
  if (className == jobclass::kRedirect) pIJob->Get("ReqNo", &nFuncID);
  const std::string jobData = jobvalue::Text(pIJob, "JobDataString", 4096);
  if (!jobData.empty()) MLOG_INFO(0, "HQJobDataString=%s", jobData.c_str());
  const JobDataFlags flags = ReadJobData(jobData);
  if (flags.bSkip || !Handled(nFuncID)) return 0;
  std::string code;
  short market = 0;
  GetHQReqStockKeyStr(nFuncID, body.data(), static_cast<int>(body.size()), code, &market);
  CMaintainData* pData = code.empty() && nFuncID != 4651 ? nullptr : FindMaintainData(Key(code, market));
  bool bLocal = flags.bTagged;
  // An untagged request is answered locally only if a fetch with a null request shows that data is
  // held and its fields ask for what is kept. For 4655 the word at 34 must be below 100 and the
  // integer at 26 must be 0. Numbers without a case here go to the server.
  if (!flags.bTagged && !flags.bSelfSend && pData) {
    const platform::ByteReader r(body);
    Bytes probe;
    switch (nFuncID) {
    case 4650: bLocal = pData->FetchHQInfo(nullptr, probe) > 0; break;
    case 4651: bLocal = r.at<int16_t>(22) == 1 && pData->FetchCombHQ(nullptr, probe) > 0; break;
    case 4653: bLocal = pData->FetchZST(nullptr, probe) > 0 && r.at<int32_t>(26) == 0; break;
    case 4655:
      bLocal = pData->FetchTick(nullptr, 0, probe) > 0 && r.at<uint16_t>(34) < 100 && r.at<int32_t>(26) == 0 &&
          !IsCloudLevel2Stock(qor::mobile::GetRedirectTarget(GetServerType(), market), market, code.c_str());
      break;
    default: break;
    }
  }
  AdoptSession(pISession);
  int nResult = 0;
  // 4680 is registered even when tagged. Other tagged requests are not: if nothing is held they go
  // to the server, and their answer is not stored.
  if (bLocal && nFuncID != 4680) {
    nResult = AnswerLocally(pISession, pEvent, nFuncID, body, jobData);
  } else if (!flags.bTagged || nFuncID == 4680) {
    Register(pIJob, nFuncID, body, code, pData);
  }
  if (pData) pData->Release();
  return nResult;
}

// Stores the request in the stock, because HandOver needs it to interpret the answer, and notes
// the job by its pointer. Without a maintained stock only 4680 is noted.
void CHQDataMaintainSvr::Register(qor::zediv::IJob* pIJob, int nFuncID, Bytes& body, const std::string& code,
                                  CMaintainData* pData) {
  MLOG_INFO(0, "设置维护请求初始数据(Func=%d,CurRegStock=%s,ReqCode=%s,pIJob=%p)", nFuncID, m_strCurRegStock.c_str(),
            code.c_str(), static_cast<void*>(pIJob));
  const platform::ByteReader r(body);
  bool bRecord = false;
  Bytes* pTarget = nullptr;
  switch (nFuncID) {
  case 4650:
    // The changed byte is written back to the job before the request is stored, so the server and
    // the stock see the same request.
    if (body.size() > 26 && body[26] == 0) {
      body[26] = 1;
      pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    }
    pTarget = pData ? &pData->QuoteRequest() : nullptr;
    break;
  case 4651:
    // Only a request for one stock with -1 at offset 2 is kept; HandOver tests the stored copy for
    // the same value before it uses the answer.
    if (r.at<int16_t>(22) == 1 && r.at<int32_t>(2) == -1) pTarget = pData ? &pData->CombHQRequest() : nullptr;
    break;
  case 4653: pTarget = pData ? &pData->ZSTRequest() : nullptr; break;
  case 4654:
    if (r.at<int16_t>(26) == 4) pTarget = pData ? &pData->FXTRequest() : nullptr;
    break;
  case 4655:
    if (r.at<uint16_t>(34) < 100) pTarget = pData ? &pData->TickRequest() : nullptr;
    break;
  case 4680: bRecord = true; break;
  default: break;
  }
  if (pTarget) {
    pData->StoreUnderLock(*pTarget, body.data(), static_cast<int>(body.size()));
    bRecord = true;
  }
  if (!bRecord) return;
  // This runs before the job is sent, so the entry is there when the answer comes. OnRecvAfter
  // takes it out.
  std::lock_guard lock(m_csLock);
  m_mapInitReq[pIJob] = nFuncID;
}

// Returns 1 when the answer was delivered and 0 when the request should go on to the server. The
// stock is looked up again with its own reference, so the caller's is not touched.
int CHQDataMaintainSvr::AnswerLocally(ISession* pISession, SESSIONEVENT* pEvent, int nFuncID, const Bytes& body,
                                      const std::string& jobData) {
  std::string code;
  short market = 0;
  GetHQReqStockKeyStr(nFuncID, body.data(), static_cast<int>(body.size()), code, &market);
  CMaintainData* pData = FindMaintainData(Key(code, market));
  if (!pData) return 0;
  const platform::ByteReader r(body);
  Bytes answer;
  int n = 0;
  switch (nFuncID) {
  case 4650: n = pData->FetchHQInfo(body.data(), answer); break;
  case 4651:
    if (r.at<int16_t>(22) == 1) {
      MLOG_INFO(0, "获取维护数据 CombHQ(Stock=%s;DataStr=%s,Func=%d)", code.c_str(), jobData.c_str(), nFuncID);
      n = pData->FetchCombHQ(body.data(), answer);
    }
    break;
  case 4653: n = pData->FetchZST(body.data(), answer); break;
  case 4654:
    if (r.at<int16_t>(26) == 4) n = pData->FetchFXT(body.data(), answer);
    if (r.at<int16_t>(26) == 4 && n == 0) n = -1;  // tagged but none held: still checked below
    break;
  case 4655: n = pData->FetchTick(body.data(), static_cast<int>(body.size()), answer); break;
  case 4671: pData->FetchQueue(answer); break;
  default: break;
  }
  pData->Release();
  // The queue call gives no length, so 4671 goes on with 0 and is judged by the length check
  // instead.
  if (n == 0 && nFuncID != 4671) return 0;
  MLOG_INFO(0, "获取维护数据(Stock=%s;DataStr=%s,Func=%d)", m_strCurRegStock.c_str(), jobData.c_str(), nFuncID);
  if (!CheckAnswerLength(pEvent->pIJob, nFuncID, &body, answer.data(), static_cast<int>(answer.size()))) return 0;
  // The answer overwrites the request in the same job. This has to follow every check, because a
  // return of 0 sends the job on and its request must still be intact.
  pEvent->pIJob->Set("Body", static_cast<LPCVOID>(answer.data()), static_cast<int>(answer.size()));
  SESSIONEVENT answerEvent{kEventAnswer, pISession, pEvent->pIJob};
  pISession->RecvJob(&answerEvent, 0);
  return 1;
}

// Tries the cases in a fixed order: server push, subscription answer with a tag, then answer to a
// registered request. Anything else returns 0 and goes on to the other hooks.
int CHQDataMaintainSvr::OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) {
  qor::zediv::IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  if (!pIJob) {
    MLOG_ERR(-1, "%s %s", "pEvent->pIJob != NULL", "Must be True");
    return 0;
  }
  const std::string jobData = jobvalue::Text(pIJob, "JobDataString", 4096);
  int nErrType = 0;
  pIJob->Get("ErrType", &nErrType);
  // The copies made by OnPush are push events too, but carry job data. Without this test on the
  // text each copy would be distributed again, without end.
  if (pEvent->nEvent == kEventPush && jobData.empty()) return OnPush(pISession, pIJob, nErrType);
  const Bytes body = jobvalue::Data(pIJob, "Body");
  const std::string tag = TakeJobTag(pIJob);
  // A tagged answer belongs to this service and goes no further, even if its stock has been
  // removed meanwhile or the tag is the common one.
  if (!tag.empty()) {
    if (CMaintainData* pData = FindMaintainData(tag)) {
      pData->OnSubscribeAns(nErrType, body.data(), static_cast<int>(body.size()));
      pData->Release();
    }
    return 1;
  }
  int nFuncID = 0;
  {
    // The entry is removed before the error is looked at, so a failed job leaves nothing behind
    // for a later job at the same address.
    std::lock_guard lock(m_csLock);
    auto it = m_mapInitReq.find(pIJob);
    if (it != m_mapInitReq.end()) {
      nFuncID = it->second;
      m_mapInitReq.erase(it);
    }
  }
  if (nErrType != 0 || ReadJobData(jobData).bCacheFlag || !Handled(nFuncID)) return 0;
  MLOG_INFO(0, "行情数据应答数据(ErrType=%d;Stock=%s,doMain=%d;Func=%d)", nErrType, m_strCurRegStock.c_str(),
            GetCurSetCodeLocked(), nFuncID);
  // Also protects HandOver, which reads fields at fixed offsets. An answer of the wrong length is
  // stopped here and does not reach the requester.
  if (!CheckAnswerLength(pIJob, nFuncID, nullptr, body.data(), static_cast<int>(body.size()))) return 1;
  AdoptSession(pISession);
  if (body.empty()) return 0;
  MLOG_INFO(0, "设置维护应答初始数据(ErrType=%d;Stock=%s;Func=%d)", nErrType, m_strCurRegStock.c_str(), nFuncID);
  HandOver(pISession, nFuncID, body);
  // Other answers continue to whoever asked for them; 4680 ends here.
  return nFuncID == 4680 ? 1 : 0;
}

// Finds the stock named in the answer and passes the answer on together with the request stored by
// Register. If no request was stored, the answer is not used, except for 4680, which needs none.
void CHQDataMaintainSvr::HandOver(ISession* pISession, int nFuncID, const Bytes& body) {
  // Stops at the field width or the end of the body, whichever comes first, so a code without a
  // terminator is read correctly.
  auto text = [&body](size_t at, size_t width) {
    if (at >= body.size()) return std::string();
    const char* p = reinterpret_cast<const char*>(body.data() + at);
    return std::string(p, strnlen(p, std::min(width, body.size() - at)));
  };
  std::string code = text(2, 22);
  int market = Get<int16_t>(body, 0);
  if (nFuncID == 4650) {
    code = text(10, 67);
    market = Get<uint16_t>(body, 8);
    std::string cur;
    int curMarket = 0;
    bool bSync = false;
    {
      std::lock_guard lock(m_csLock);
      cur = m_strCurRegStock;
      curMarket = m_nCurSetCode;
      bSync = m_bTimeSyncPending;
    }
    // A quote is taken only for the current stock, with byte 0 equal to 1 and at least one of
    // bytes 5 and 86 not zero. Others are left without an effect on the clock or the stock.
    if (code != cur || market != curMarket || (body[5] == 0 && body[86] == 0) || body[0] != 1) return;
    CMaintainData* pData = FindMaintainData(Key(code, market));
    if (!pData) return;
    Bytes req;
    pData->CopyUnderLock(pData->QuoteRequest(), req);
    // The clock is set first, so GetClockOffset already gives the new offset when the quote is
    // processed. The quote's date is at 96 and its time at 100.
    if (bSync) SyncClock(pISession, body.data() + 96);
    if (!req.empty()) pData->GetNewHq(req, body.data(), static_cast<int>(body.size()), 4650);
    pData->Release();
    return;
  }
  // The combined answer has market and code further in, at 26 and 28, so the values read at the
  // top are replaced.
  if (nFuncID == 4651) {
    code = text(28, 22);
    market = Get<uint16_t>(body, 26);
  }
  CMaintainData* pData = FindMaintainData(Key(code, market));
  if (!pData) return;
  Bytes req;
  const BYTE* pAns = body.data();
  const int nLen = static_cast<int>(body.size());
  switch (nFuncID) {
  case 4651:
    pData->CopyUnderLock(pData->CombHQRequest(), req);
    if (!req.empty() && Get<int32_t>(req, 2) == -1)
      pData->SetCombHQ(req.data(), static_cast<int>(req.size()), pAns, nLen);
    break;
  case 4653:
    pData->CopyUnderLock(pData->ZSTRequest(), req);
    if (!req.empty()) pData->SetZST(req.data(), pAns, nLen);
    break;
  case 4654:
    pData->CopyUnderLock(pData->FXTRequest(), req);
    if (!req.empty()) pData->SetFXT(req.data(), pAns, nLen);
    break;
  case 4655: {
    const UINT date = Get<uint32_t>(body, 24);
    const UINT today = static_cast<UINT>(clibTimeToDate(static_cast<time_t>(Now())));
    // Ticks of another day are not stored; a date of 0 is accepted without comparison.
    if (date != 0 && date != today) break;
    pData->CopyUnderLock(pData->TickRequest(), req);
    if (!req.empty()) pData->SetTick(req.data(), pAns, nLen);
    break;
  }
  case 4680: pData->ApplyPush(pAns, nLen, 4680); break;
  default: break;
  }
  pData->Release();
}

// Sets m_nOffSet, the seconds to add to the local clock, first from the session's server time and
// then, if the quote is recent enough, from the quote's own time.
void CHQDataMaintainSvr::SyncClock(ISession* pISession, const BYTE* pQuote) {
  if (!m_pIMBClient) MLOG_ERR(-1, "%s %s", "m_pIMBClient != NULL", "Must be True");
  char szNow[33] = {};
  if (pISession) pISession->GetOpt("ServerNow", szNow);
  szNow[32] = '\0';
  const INT64 local = Now();
  INT64 server = std::strtoll(szNow, nullptr, 10);
  // No session or no readable number gives 0; the local time stands in for it and the offset
  // starts at 0.
  if (server == 0) server = local;
  UINT hqDate = 0, hqTime = 0;
  std::memcpy(&hqDate, pQuote, 4);
  std::memcpy(&hqTime, pQuote + 4, 4);
  std::lock_guard lock(m_csLock);
  m_tStartTimeServer = server;
  m_tTimeLocal = local;
  m_nOffSet = static_cast<int>(server - local);
  const int sTime = SecondsOfDayAt8(server), lTime = SecondsOfDayAt8(local);
  MLOG_INFO(0, "StartTimeServer=%d,TimeLocal=%d,OffSet=%d,LTime=%d,HQTime=%d,HQDate=%d,STime=%d",
            static_cast<int>(m_tStartTimeServer), static_cast<int>(m_tTimeLocal), m_nOffSet, lTime, hqTime, hqDate,
            sTime);
  // The time is packed as HHMMSS: 93015 gives 9 x 3600 + 30 x 60 + 15 = 34215.
  const int hqSeconds = static_cast<int>(hqTime / 10000 * 3600 + hqTime % 10000 / 100 * 60 + hqTime % 100);
  // The quote may be at most 59 seconds behind the server and must be of the same date. With
  // server 34250, quote 34215 and local 34200 the gap is 35, so the offset becomes 15 instead of
  // 50. An older quote leaves the server's offset in place.
  if (sTime - hqSeconds <= 59 && clibTimeToDate(static_cast<time_t>(server)) == hqDate) {
    m_nOffSet = hqSeconds - lTime;
    m_tStartTimeServer = m_tTimeLocal + m_nOffSet;
    MLOG_INFO(0, "StartTimeServer=%d,TimeLocal=%d,OffSet=%d,LTime=%d,HQTime=%d,HQDate=%d,Gap=%d,STime=%d",
              static_cast<int>(m_tStartTimeServer), static_cast<int>(m_tTimeLocal), m_nOffSet, lTime, hqTime, hqDate,
              hqSeconds, sTime);
  }
  // Cleared whichever time was used; SubscribeStock sets it again for the next new stock.
  m_bTimeSyncPending = false;
}

// Serves both pushes from the session and records handed in through SetOptV; bQueueFromPush
// changes nothing but the log text. Type 112 is a queue record, any other type is treated as a
// snapshot. A record that fails its check or names a stock not held is dropped.
void CHQDataMaintainSvr::ApplyRecord(int nPushType, std::span<const uint8_t> record, bool bQueueFromPush) {
  const Bytes rec(record.begin(), record.end());
  // For a record shorter than two bytes the pointer stops at its end and the length below becomes
  // 0, so the code is empty and nothing outside is read.
  const char* p = reinterpret_cast<const char*>(rec.data() + std::min<size_t>(2, rec.size()));
  const std::string code(p, strnlen(p, rec.size() > 2 ? std::min<size_t>(22, rec.size() - 2) : 0));
  const int market = Get<uint16_t>(rec, 0);
  if (nPushType == 112) {
    MLOG_INFO(
        0, bQueueFromPush ? "Recv 112 PushData buy1num=%d  sell1num=%d" : "Recv 112 SetQueue buy1num=%d  sell1num=%d",
        Get<uint16_t>(rec, 36), Get<uint16_t>(rec, 38));
    if (!HQQueueRecordOk(record)) return;
  } else {
    if (bQueueFromPush) {
      MLOG_INFO(0, "Recv 111 PushData ItemNum=%d ", Get<int8_t>(rec, 24));
    } else {
      MLOG_INFO(0, "CHQDataMaintainSvr 上证云推送数据 code=%s,Domain=%d", code.c_str(), market);
    }
    if (!HQSnapshotRecordOk(record)) return;
  }
  CMaintainData* pData = FindMaintainData(Key(code, market));
  if (!pData) return;
  if (nPushType == 112) {
    pData->SetQueue(rec.data(), static_cast<int>(rec.size()));
  } else {
    pData->ApplyPush(rec.data(), static_cast<int>(rec.size()), nPushType);
  }
  pData->Release();
}

// Other push types return 0 and stay visible to the other hooks; 111 and 112 always return 1, also
// on an error or an empty block, because the views get their own copies.
int CHQDataMaintainSvr::OnPush(ISession* pISession, qor::zediv::IJob* pIJob, int nErrType) {
  const Bytes body = jobvalue::Data(pIJob, "PushBody");
  int nPushType = 0;
  pIJob->Get("PushType", &nPushType);
  if (nPushType != 111 && nPushType != 112) return 0;
  if (nErrType != 0) return 1;
  const std::span<const uint8_t> record = HQFirstPushBlock(body);
  if (record.empty()) return 1;
  // The held stock is updated once, before any view is told, however many views show it.
  ApplyRecord(nPushType, record, true);
  const Bytes rec(record.begin(), record.end());
  const char* p = reinterpret_cast<const char*>(rec.data() + std::min<size_t>(2, rec.size()));
  const std::string key =
      Key(std::string(p, strnlen(p, rec.size() > 2 ? std::min<size_t>(22, rec.size() - 2) : 0)), Get<uint16_t>(rec, 0));
  std::vector<std::string> views;
  {
    std::lock_guard lock(m_csLock);
    // The names are copied so that RecvJob below runs without the lock and the set may change
    // meanwhile.
    auto it = m_mapStockViews.find(key);
    if (it != m_mapStockViews.end()) views.assign(it->second.rbegin(), it->second.rend());
  }
  const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
  INT64 nJobData = 0;
  pIJob->Get("JobData", &nJobData);
  for (const std::string& view : views) {
    // An empty name sorts first in the set and so comes last in this reversed list; stopping here
    // leaves out no other view.
    if (view.empty()) break;
    qor::zediv::IJob* pCopy = pISession->CreateJob(className.c_str(), nJobData, 5);
    if (!pCopy) break;
    // The copy carries the whole push, not just its first block, and has it in "Body" where the
    // original has "PushBody".
    pCopy->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    pCopy->Set("PushType", nPushType);
    CJsonVariant* pObject = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
    CJsonVariant* pView = CJsonVariant::NewString(view.c_str());
    CJsonVariant::SetItem(pObject, "ViewID", pView);
    CJsonVariant::Release(pView);
    TClibStr rendered;
    CJsonVariant::Render(pObject, TRUE, rendered);
    const std::string json = rendered.GetString();
    CJsonVariant::Release(pObject);
    // The view's name tells the receiver whom the copy is for, and the text being non-empty marks
    // it as a copy for OnRecvAfter.
    pCopy->Set("JobDataString", json.c_str());
    MLOG_INFO(0, "CHQDataMaintainSvr MoreSubscribeStock 多股订阅推送(DataStr=%s;SetCode=%s)", json.c_str(),
              key.c_str());
    SESSIONEVENT event{kEventPush, pISession, pCopy};
    pISession->RecvJob(&event, 0);
    pCopy->Release();
  }
  return 1;
}
