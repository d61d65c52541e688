/*
 * Answers the first-screen requests of a stock page from one combined PageAll request.
 * OneStockStart sends that request, and OnSendBefore then holds matching jobs instead of letting
 * them out. When the answer comes, OnRecvAfter stores it and Deliver cuts a part for each held job
 * and hands it back through the session. A failed send, an error answer or OneStockEnd gives the
 * held jobs an error instead. m_mutex guards the shared state, and held jobs are handed back only
 * after it is released, since a requester may send again from its handler.
 */
#include "marketdata/CPageReqPartitionSvc.h"

#include "marketdata/HQRecordFields.h"
#include "marketdata/HQRecordLayout.h"
#include "marketdata/HQStockKey.h"
#include "marketdata/IMaintainDataOwner.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "marketdata/PageAllSplitter.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include "clib/ClibCompat.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/XmlCodePages.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;
using qor::zediv::IJob;

namespace {

constexpr LPCSTR kQuoteSession = "HQSession";
constexpr int kRedirectJobType = 5;
constexpr int kBadRequestType = 101;
constexpr int kBadRequestCode = 20003;
constexpr int kCancelledCode = 20001;
constexpr LPCSTR kBadRequest = "\xb4\xed\xce\xf3\xc7\xeb\xc7\xf3!";  // 错误请求!
constexpr LPCSTR kCancelled = "\xc7\xeb\xc7\xf3\xb3\xb7\xcf\xfa!(PageAll)";  // 请求撤销!(PageAll)
// 行情主站应答异常
constexpr LPCSTR kBadAnswer = "\xd0\xd0\xc7\xe9\xd6\xf7\xd5\xbe\xd3\xa6\xb4\xf0\xd2\xec\xb3\xa3";
constexpr LPCSTR kModuleUpdated = "\xc4\xa3\xbf\xe9\xca\xfd\xbe\xdd\xb8\xfc\xd0\xc2";  // 模块数据更新

// A member read as an integer; the lookup's reference is given back.
int MemberInt(CJsonVariant* pObject, LPCSTR lpszKey) {
  CJsonVariant* pItem = CJsonVariant::GetItem(pObject, lpszKey);
  const int nValue = CJsonVariant::AsInteger(pItem);
  CJsonVariant::Release(pItem);
  return nValue;
}

// The first-screen requests a page of that type shows; 4654 only for the PageAll line type.
bool InPageSet(int nPageType, int nReqNo, const platform::Bytes& body, WORD wLineType) {
  // Must agree with what FillRequestBody asks for and PageAllSplitter can build, or a held job
  // ends with a bad-request error. A page type other than 0, 1 or 2 holds nothing.
  switch (nPageType) {
  case 0:
    return nReqNo == 4650 || nReqNo == 4651 || nReqNo == 4653 || nReqNo == 4655 || nReqNo == 4668 || nReqNo == 4669;
  case 1: return nReqNo == 4650 || nReqNo == 4651 || nReqNo == 4668 || nReqNo == 4670;
  case 2: {
    if (nReqNo == 4650 || nReqNo == 4651 || nReqNo == 4668) return true;
    const platform::ByteReader r(body);
    return nReqNo == 4654 && r.fits(26, 2) && r.at<uint16_t>(26) == wLineType;
  }
  default: return false;
  }
}

// The body is emptied because a held job still carries its request there, which could be taken for
// an answer.
void SetError(IJob* pIJob, int nErrType, int nErrCode, LPCSTR lpszErrInfo) {
  pIJob->Set("ErrInfo", lpszErrInfo);
  pIJob->Set("ErrCode", nErrCode);
  pIJob->Set("ErrType", nErrType);
  pIJob->Set("Body", static_cast<LPCVOID>(""), 0);
}

// Makes a held job look answered by passing it to the session as an answer event.
void HandOver(ISession* pISession, IJob* pIJob) {
  SESSIONEVENT event{qor::mobile::Event_JobAns, pISession, pIJob};
  pISession->RecvJob(&event, 0);
}

// The quote session with a reference for the caller, or null.
ISession* FindQuoteSession(IAppCore* pICore) {
  qor::mobile::ISessionManager* pIManager = pICore ? pICore->GetSessionManager() : nullptr;
  ISession* pISession = pIManager ? pIManager->FindSession(kQuoteSession) : nullptr;
  if (pISession) pISession->AddRef();
  return pISession;
}

}  // namespace

const qor::mobile::DataServiceClassInfo CPageReqPartitionSvc::kInfo = {
    "CPageReqPartitionSvc", "PageReqPartitionSvc", sizeof(CPageReqPartitionSvc), 1, &CPageReqPartitionSvc::Create};

qor::mobile::IDataService* CPageReqPartitionSvc::Create(IMBClient* pIOwner, IAppCore* pICore) {
  return new CPageReqPartitionSvc(pIOwner, pICore);
}

// Only the value 1 for UsePageAllHQ turns the service on. Otherwise no event hook, configuration
// hook or timer is set up, and SetOptV refuses every call. A clock can be passed in; without one
// the system time in milliseconds is used.
CPageReqPartitionSvc::CPageReqPartitionSvc(IMBClient* pIOwner, IAppCore* pICore, Clock clock)
    : CDataServiceBase(pIOwner, pICore, "PageReqPartitionSvc", qor::mobile::HookType_Cache),
      CCfgHookBase("PageReqPartitionSvc", pICore), m_clock(std::move(clock)), m_requestBody(kPageAllBodySize, 0) {
  if (!m_clock) m_clock = [] { return clibGetCurrentTimeMs(); };
  qor::mobile::ILocalCfg* pISystem = pICore ? pICore->GetSystemCfg() : nullptr;
  m_bUsePageAll = pISystem && pISystem->GetInt("HQ", "UsePageAllHQ", -1, false) == 1;
  if (!m_bUsePageAll) return;
  pICore->AddEventHook(this);
  if (qor::mobile::ILocalCfg* pIMemory = pICore->GetMemCacheCfg()) pIMemory->AddCfgHook(this);
  m_nTimerID = pICore->SetTimer(3, this, true);
}

// Undoes the hooks and the timer under the same flag that set them; the flag is true only with a
// core, so the pointer needs no test. Jobs still held are released without an answer.
CPageReqPartitionSvc::~CPageReqPartitionSvc() {
  if (m_bUsePageAll) {
    CDataServiceBase::m_pIAppCore->RemoveEventHook(this);
    if (qor::mobile::ILocalCfg* pIMemory = CDataServiceBase::m_pIAppCore->GetMemCacheCfg())
      pIMemory->RemoveCfgHook(this);
    CDataServiceBase::m_pIAppCore->KillTimer(m_nTimerID);
  }
  std::lock_guard lock(m_mutex);
  for (IJob* pIJob : m_holdList) pIJob->Release();
  m_holdList.clear();
  for (auto& [pIJob, key] : m_mapPageAllJobs) pIJob->Release();
  m_mapPageAllJobs.clear();
}

size_t CPageReqPartitionSvc::GetHeldCount() {
  std::lock_guard lock(m_mutex);
  return m_holdList.size();
}

DWORD CPageReqPartitionSvc::GetSendPageAllCount() {
  std::lock_guard lock(m_mutex);
  return m_dwSendPageAllCount;
}

// Reads the stock without locking, so the caller must hold m_mutex, as OnRecvAfter does.
std::string CPageReqPartitionSvc::CurrentStockKey() const { return hqstock::Key(m_strCode, m_nMarket); }

// The arguments carry no type information, so callers must pass code, market, server type and
// parameter text in exactly this order. Returns 1 when the service is off, and 0 for an unknown
// key.
int CPageReqPartitionSvc::SetOptV(LPCSTR lpszKey, va_list args) {
  if (!m_bUsePageAll) return 1;
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "OneStockStart") {
    const LPCSTR lpszCode = va_arg(args, LPCSTR);
    const int nMarket = va_arg(args, int);
    const int nServerType = va_arg(args, int);
    const LPCSTR lpszParam = va_arg(args, LPCSTR);
    return OneStockStart(lpszCode, nMarket, nServerType, lpszParam);
  }
  if (key == "OneStockEnd") return OneStockEnd();
  return 0;
}

int CPageReqPartitionSvc::OneStockStart(LPCSTR lpszCode, int nMarket, int nServerType, LPCSTR lpszParam) {
  {
    std::lock_guard lock(m_mutex);
    m_strCode = lpszCode ? lpszCode : "";
    m_nMarket = nMarket;
    m_nServerType = nServerType;
    // Without parameters the page counts as type 0.
    m_strParam = lpszParam && *lpszParam ? lpszParam : "{\"PageType\":0}";
    // One stock at a time: a second start while the first is out or answered only replaces
    // the stock, so the first stock's answer is dropped when it comes.
    if (m_bAnswered || m_bSent) return 1;
    // ShouldHold measures its window from this time.
    m_nStartTime = m_clock();
    m_bActive = true;
    m_bAnswered = false;
    m_bErrorAnswer = false;
    m_dwSendPageAllCount = 0;
    m_bResending = false;
    MLOG_INFO(0, "PageReqPartitionSvc OneStockStart Code=%s,SetCode=%d,Param=%s", m_strCode.c_str(), m_nMarket,
              m_strParam.c_str());
  }
  // Called after the lock is released, because SendPageAll takes m_mutex itself.
  return SendPageAll();
}

// Builds the combined request for one page type in m_requestBody. It also sets m_wLineType, so the
// caller must hold m_mutex. Any type other than 1 or 2 is filled like type 0.
void CPageReqPartitionSvc::FillRequestBody(CJsonVariant* pParam, int nPageType, int nMarket, int nServerType,
                                           const std::string& code) {
  auto member = [pParam](LPCSTR lpszKey) { return MemberInt(pParam, lpszKey); };
  platform::Bytes& b = m_requestBody;
  // Starts from zeros, so no options of an earlier page type remain.
  b.assign(kPageAllBodySize, 0);
  hqfields::Put<uint16_t>(b, 0, static_cast<uint16_t>(kPageAllFuncID));
  hqfields::Put<uint16_t>(b, 2, static_cast<uint16_t>(nMarket));
  // Copies at most one byte less than the field's width, so the code always ends in a zero.
  std::memcpy(b.data() + 4, code.data(), std::min(code.size(), hqlayout::kCodeWidth - 1));
  for (size_t at : {26, 27, 29, 30, 32}) b[at] = 1;
  b[31] = nServerType == 1 ? 10 : 5;
  if (nPageType == 1) {
    b[37] = 1;
    b[89] = member("zst_gzhgtime") == 1 ? 1 : 0;
    hqfields::Put<uint16_t>(b, 104, static_cast<uint16_t>(member("zst5_recentnum")));
  } else if (nPageType == 2) {
    b[36] = 1;
    // Kept because InPageSet holds a 4654 request only if its line type matches, and Deliver
    // passes the same value to the splitter.
    m_wLineType = static_cast<WORD>(member("fxt_linetype"));
    hqfields::Put<uint16_t>(b, 93, m_wLineType);
    hqfields::Put<uint16_t>(b, 95, static_cast<uint16_t>(member("fxt_mulnum")));
    const int nWant = member("fxt_wantnum");
    // A count of 0 asks for 240 bars.
    hqfields::Put<uint16_t>(b, 97, static_cast<uint16_t>(nWant == 0 ? 240 : nWant));
    hqfields::Put<uint16_t>(b, 99, static_cast<uint16_t>(member("fxt_TQFlag")));
    b[101] = static_cast<uint8_t>(member("fxt_floatvolume"));
    b[102] = static_cast<uint8_t>(member("fxt_bVolTQ"));
    b[103] = static_cast<uint8_t>(member("fxt_has_ltgb"));
  } else {
    b[33] = 1;
    b[34] = member("has_auction") == 1 ? 1 : 0;
    b[35] = 1;
    b[89] = member("zst_gzhgtime") == 1 ? 1 : 0;
    b[90] = member("auction_close") == 1 ? 1 : 0;
    const int nTicks = member("tick_want");
    // Zero or a negative number of ticks asks for 30.
    hqfields::Put<uint16_t>(b, 91, static_cast<uint16_t>(nTicks > 0 ? nTicks : 30));
  }
}

// Sends the combined request, both for the first time and for a resend from OnTimer. It works on
// copies of the stock's data, so parsing and sending happen without the lock. Returns 0 once the
// request is out and 1 on any failure.
int CPageReqPartitionSvc::SendPageAll() {
  std::string code;
  std::string param;
  int nMarket = 0;
  int nServerType = 0;
  {
    std::lock_guard lock(m_mutex);
    code = m_strCode;
    param = m_strParam;
    nMarket = m_nMarket;
    nServerType = m_nServerType;
  }
  CJsonVariant* pParam = CJson::ParseText(param.c_str(), XMLCP_GBK, XMLCP_GBK);
  if (!pParam || CJsonVariant::GetType(pParam) == JT_NULL) {
    CJsonVariant::Release(pParam);
    return 1;
  }
  const int nPageType = MemberInt(pParam, "PageType");
  // Comes with a reference, which every path below has to release.
  ISession* pISession = FindQuoteSession(CDataServiceBase::m_pIAppCore);
  if (!pISession) {
    CJsonVariant::Release(pParam);
    return 1;
  }
  platform::Bytes body;
  {
    std::lock_guard lock(m_mutex);
    m_nPageType = nPageType;
    FillRequestBody(pParam, nPageType, nMarket, nServerType, code);
    // A copy, so the job can be filled after the lock is gone without reading a body that another
    // call may be rewriting.
    body = m_requestBody;
  }
  CJsonVariant::Release(pParam);
  IJob* pIJob = pISession->CreateJob(jobclass::kRedirect, 0, kRedirectJobType);
  if (!pIJob) {
    pISession->Release();
    return 1;
  }
  pIJob->Set("ReqNo", kPageAllFuncID);
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  {
    std::lock_guard lock(m_mutex);
    // This second reference belongs to m_mapPageAllJobs. The job is entered before Execute, so an
    // answer that arrives before Execute returns is still recognised. The reference also keeps the
    // job's address from being reused while the map looks it up by pointer.
    pIJob->Set("AddRef");
    // The key names the stock at sending time; OnRecvAfter compares it with the current one.
    m_mapPageAllJobs[pIJob] = hqstock::Key(code, nMarket);
  }
  pIJob->Set("Target", qor::mobile::GetRedirectTarget(nServerType, nMarket));
  const int nResult = pISession->Execute(pIJob);
  DWORD dwCount = 0;
  {
    std::lock_guard lock(m_mutex);
    // Failed sends count too. OnTimer compares this number with its limit.
    dwCount = ++m_dwSendPageAllCount;
    m_nLastSendTime = m_clock();
    m_bSent = nResult == 0;
    if (nResult != 0) {
      // The entry may already be gone if an answer took it, so its reference is released only when
      // it is still there.
      auto it = m_mapPageAllJobs.find(pIJob);
      if (it != m_mapPageAllJobs.end()) {
        it->first->Release();
        m_mapPageAllJobs.erase(it);
      }
    }
  }
  // 发送全量数据请求
  MLOG_INFO(
      0,
      "PageReqPartitionSvc OneStockStart \xb7\xa2\xcb\xcd\xc8\xab\xc1\xbf\xca\xfd\xbe\xdd\xc7\xeb\xc7\xf3 pJob=%p,"
      "SendPageAllCount=%d",
      static_cast<void*>(pIJob), static_cast<int>(dwCount));
  // Gives back the reference from CreateJob; the map's own one stays until the answer comes.
  pIJob->Release();
  // Nothing is out now, so nothing held may wait for it.
  if (nResult != 0) ReleaseHeld(pISession, kBadRequestType, kCancelledCode, kCancelled, false);
  pISession->Release();
  return nResult == 0 ? 0 : 1;
}

// Tests whether a job can be served from the combined answer; the caller holds m_mutex. The cheap
// tests on class and state come first, and the body is read only for jobs that pass them. After an
// error answer nothing is held, so requests go out on their own.
bool CPageReqPartitionSvc::ShouldHold(IJob* pIJob) {
  const std::string className = jobvalue::Text(pIJob, "ObjClsName", 64);
  const bool bRedirect = className == jobclass::kRedirect;
  const int nTarget = jobvalue::Int(pIJob, "Target");
  if (bRedirect && (nTarget == 1 || nTarget == 3)) return false;
  if (!m_bActive || !m_bUsePageAll || m_bErrorAnswer || !bRedirect) return false;
  // Held while the PageAll request is out, or within the window after its answer; with
  // neither, no answer will come to release them.
  const bool bInWindow = m_clock() - m_nStartTime <= kAnsweredWindowMs;
  // Before the request is out neither part is true and jobs pass. While it is out the first part
  // holds them, and after the answer the second does until the window closes.
  if (!(m_bSent && !m_bAnswered) && !(m_bAnswered && bInWindow)) return false;
  const platform::Bytes body = jobvalue::Data(pIJob, "Body");
  const int nReqNo = jobvalue::Int(pIJob, "ReqNo");
  std::string code;
  short nMarket = 0;
  // A request whose stock can't be read from its body is let through.
  if (!GetHQReqStockKeyStr(nReqNo, body.data(), static_cast<int>(body.size()), code, &nMarket)) return false;
  if (code != m_strCode || nMarket != m_nMarket) return false;
  return InPageSet(m_nPageType, nReqNo, body, m_wLineType);
}

// Returns 1 when the job was taken, so it must not be sent as well, and 0 to let it go on.
int CPageReqPartitionSvc::OnSendBefore(ISession* pISession, SESSIONEVENT* pEvent) {
  IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  if (!pIJob || !pISession) return 0;
  bool bAnswered = false;
  {
    // Decided and appended under one lock with the answer's arrival, so a job is either
    // taken by that delivery or sees the answer and is delivered here.
    std::lock_guard lock(m_mutex);
    if (!ShouldHold(pIJob)) return 0;
    bAnswered = m_bAnswered;
    // 拦截个股首屏请求
    MLOG_INFO(0,
              "PageReqPartitionSvc  \xc0\xb9\xbd\xd8\xb8\xf6\xb9\xc9\xca\xd7\xc6\xc1\xc7\xeb\xc7\xf3 pJob=%p,Count=%d",
              static_cast<void*>(pIJob), static_cast<int>(m_holdList.size()));
    // The hold list needs its own reference, as the sender may release the job. Deliver,
    // ReleaseHeld, OneStockEnd or the destructor gives it back.
    pIJob->Set("AddRef");
    m_holdList.push_back(pIJob);
  }
  // With the answer already here no later event would release this job, so it is served at once.
  // Deliver takes the lock itself and therefore runs after the block.
  if (bAnswered) Deliver(pISession);
  return 1;
}

// Picks out the answers to PageAll jobs and returns 0 for all others. The answer is either stored
// and split among the held jobs or turned into an error for them.
int CPageReqPartitionSvc::OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) {
  IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  if (!pIJob || !pISession) return 0;
  {
    std::unique_lock lock(m_mutex);
    auto it = m_mapPageAllJobs.find(pIJob);
    if (it == m_mapPageAllJobs.end()) return 0;
    const bool bCurrent = it->second == CurrentStockKey();
    m_mapPageAllJobs.erase(it);
    lock.unlock();
    // Our reference; the event's holder keeps its own while we read.
    pIJob->Release();
    // The answer belongs to a stock that has since been replaced or ended. It is taken, but
    // neither stored nor delivered.
    if (!bCurrent) return 1;
  }
  AdoptSession(pISession);
  platform::Bytes body = jobvalue::Data(pIJob, "Body");
  std::string errInfo = jobvalue::Text(pIJob, "ErrInfo", 1024);
  int nErrCode = jobvalue::Int(pIJob, "ErrCode");
  int nErrType = jobvalue::Int(pIJob, "ErrType");
  {
    std::lock_guard lock(m_mutex);
    // After a resend an earlier request may still be answered, so one error is dropped and the
    // jobs go on waiting. Clearing the flag makes the next error count.
    if (m_bResending && !m_bAnswered && (nErrCode != 0 || nErrType != 0)) {
      m_bResending = false;
      // 数据重发是,丢掉错误应答
      MLOG_NOTICE(
          0,
          "PageReqPartitionSvc \xca\xfd\xbe\xdd\xd6\xd8\xb7\xa2\xca\xc7,\xb6\xaa\xb5\xf4\xb4\xed\xce\xf3\xd3\xa6"
          "\xb4\xf0 pJob=%p,DataLen=%d,nErrorType=%d,ErrInfo=%s",
          static_cast<void*>(pIJob), static_cast<int>(body.size()), nErrType, errInfo.c_str());
      return 1;
    }
    m_answer = body;
    m_bAnswered = true;
    // A success whose sections do not fit its length carries nothing to split.
    if (nErrCode == 0 && nErrType == 0 && !PageAllSplitter::Fits(body)) {
      errInfo = kBadAnswer;
      nErrCode = -1;
      nErrType = -1;
    }
    // Makes ShouldHold let later requests through and OnTimer stop resending.
    if (nErrCode != 0 || nErrType != 0) m_bErrorAnswer = true;
  }
  if (nErrCode == 0 && nErrType == 0) {
    Deliver(pISession);
    return 1;
  }
  // Each held job gets the combined answer's own error, so its requester sees the real cause.
  ReleaseHeld(pISession, nErrType, nErrCode, errInfo.c_str(), true);
  NotifyViewRefresh();
  return 1;
}

// Keeps the session and client of the latest answer, with a reference to each. New references are
// taken under the lock, and the old ones are released only after it, since a release may run other
// code. If no client is found, the previous one stays.
void CPageReqPartitionSvc::AdoptSession(ISession* pISession) {
  IMBClient* pIClient =
      CDataServiceBase::m_pIAppCore ? CDataServiceBase::m_pIAppCore->FindMBClientBySession(pISession) : nullptr;
  ISession* pIOldSession = nullptr;
  IMBClient* pIOldClient = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (m_pISession != pISession) {
      pISession->AddRef();
      pIOldSession = m_pISession;
      m_pISession = pISession;
    }
    if (pIClient && m_pIMBClient != pIClient) {
      pIClient->AddRef();
      pIOldClient = m_pIMBClient;
      m_pIMBClient = pIClient;
    }
  }
  if (pIOldSession) pIOldSession->Release();
  if (pIOldClient) pIOldClient->Release();
}

// Serves all held jobs from the stored answer. OnRecvAfter calls it when the answer arrives, and
// OnSendBefore for a job that comes later within the window.
void CPageReqPartitionSvc::Deliver(ISession* pISession) {
  std::deque<IJob*> jobs;
  platform::Bytes answer;
  int nPageType = 0;
  WORD wLineType = 0;
  {
    std::lock_guard lock(m_mutex);
    // OneStockEnd may have run since the caller last held the lock. It has then cleared the answer
    // and dealt with the jobs itself.
    if (!m_bAnswered) return;
    // Swapping empties the list in one step, so two deliveries at once can't hand over the same
    // job twice.
    jobs.swap(m_holdList);
    answer = m_answer;
    nPageType = m_nPageType;
    wLineType = m_wLineType;
  }
  AdoptSession(pISession);
  for (IJob* pIJob : jobs) {
    const int nReqNo = jobvalue::Int(pIJob, "ReqNo");
    const platform::Bytes part = PageAllSplitter::Build(nReqNo, nPageType, answer, wLineType);
    // An empty part means the answer has nothing for this request. The job gets an error instead
    // of a body, so its requester doesn't wait forever.
    if (part.empty()) {
      SetError(pIJob, kBadRequestType, kBadRequestCode, kBadRequest);
    } else {
      pIJob->Set("Body", static_cast<LPCVOID>(part.data()), static_cast<int>(part.size()));
    }
    // 拆分全量数据应答
    MLOG_INFO(0,
              "PageReqPartitionSvc \xb2\xf0\xb7\xd6\xc8\xab\xc1\xbf\xca\xfd\xbe\xdd\xd3\xa6\xb4\xf0 pJob=%p,"
              "nFuncID=%d,DataLen=%d",
              static_cast<void*>(pIJob), nReqNo, static_cast<int>(part.size()));
    // Runs without m_mutex, because the requester may send its next request from here and
    // OnSendBefore would need the lock.
    HandOver(pISession, pIJob);
    pIJob->Release();
  }
  NotifyViewRefresh();
}

// Ends all held jobs with one error. A failed send passes the cancelled error, and an error answer
// passes its own. bAnswerLog is set only for the latter.
void CPageReqPartitionSvc::ReleaseHeld(ISession* pISession, int nErrType, int nErrCode, LPCSTR lpszErrInfo,
                                       bool bAnswerLog) {
  std::deque<IJob*> jobs;
  {
    std::lock_guard lock(m_mutex);
    jobs.swap(m_holdList);
  }
  for (IJob* pIJob : jobs) {
    SetError(pIJob, nErrType, nErrCode, lpszErrInfo);
    HandOver(pISession, pIJob);
    pIJob->Release();
    // 拆分全量数cuowu据应答
    if (bAnswerLog)
      MLOG_INFO(0,
                "PageReqPartitionSvc \xb2\xf0\xb7\xd6\xc8\xab\xc1\xbf\xca\xfd"
                "cuowu\xbe\xdd\xd3\xa6\xb4\xf0 pJob=%p",
                static_cast<void*>(pIJob));
  }
}

// Sends a CacheNotify whose content is an object with OperType set to ViewRefresh. Deliver sends
// it after its jobs, and OnRecvAfter after an error.
void CPageReqPartitionSvc::NotifyViewRefresh() {
  CJsonVariant* pContent = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  CJsonVariant* pOper = CJsonVariant::NewString("ViewRefresh");
  CJsonVariant::SetItem(pContent, "OperType", pOper);
  CJsonVariant::Release(pOper);
  AsyncNotify(pContent, "CacheNotify", "0", 0, kModuleUpdated, false);
  CJsonVariant::Release(pContent);
}

// Ends the current stock and cancels what is still held for it. Without a quote session there is
// nowhere to hand the jobs, so it returns 1 and leaves the state as it was.
int CPageReqPartitionSvc::OneStockEnd() {
  std::string code;
  int nMarket = 0;
  {
    std::lock_guard lock(m_mutex);
    code = m_strCode;
    nMarket = m_nMarket;
  }
  MLOG_INFO(0, "PageReqPartitionSvc OneStockEnd Code=%s,SetCode=%d", code.c_str(), nMarket);
  ISession* pISession = FindQuoteSession(CDataServiceBase::m_pIAppCore);
  if (!pISession) return 1;
  std::deque<IJob*> jobs;
  {
    // The state goes first, so a requester that sends again from its error handler is not
    // held for the stock that just ended.
    std::lock_guard lock(m_mutex);
    jobs.swap(m_holdList);
    m_answer.clear();
    // With these cleared, ShouldHold lets requests pass, OnTimer stops resending and the next
    // OneStockStart may send again.
    m_bSent = m_bAnswered = m_bActive = m_bErrorAnswer = false;
    m_nStartTime = 0;
    m_nServerType = 0;
    // A request still out stays in m_mapPageAllJobs. Its key no longer matches once the code is
    // gone, so OnRecvAfter drops the late answer, unless the same stock has been started again by
    // then.
    m_strCode.clear();
    m_nMarket = 0;
    m_dwSendPageAllCount = 0;
    m_strParam.clear();
  }
  for (IJob* pIJob : jobs) {
    SetError(pIJob, kBadRequestType, kCancelledCode, kCancelled);
    HandOver(pISession, pIJob);
    pIJob->Release();
  }
  pISession->Release();
  return 0;
}

// Reacts only to WeakNetwork in the Network section. A null value, or text that doesn't begin with
// a number, turns the flag off.
void CPageReqPartitionSvc::OnCfgChange(qor::mobile::ILocalCfg*, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) {
  if (!lpszSection || !lpszKey || std::strcmp(lpszSection, "Network") != 0 || std::strcmp(lpszKey, "WeakNetwork") != 0)
    return;
  const LPCSTR lpszText = lpszValue ? lpszValue : "";
  // 通知更改网络模式
  MLOG_NOTICE(0, "\xcd\xa8\xd6\xaa\xb8\xfc\xb8\xc4\xcd\xf8\xc2\xe7\xc4\xa3\xca\xbd(WeakNetwork=%s)", lpszText);
  std::lock_guard lock(m_mutex);
  m_bWeakNetwork = std::atol(lpszText) != 0;
}

// On a weak network, sends the combined request again while it is out and unanswered. The send
// count includes the first one, so a limit of 3 would allow two resends.
void CPageReqPartitionSvc::OnTimer(int nTimerID) {
  {
    std::lock_guard lock(m_mutex);
    if (nTimerID != m_nTimerID || !m_bWeakNetwork || !m_bSent || !m_bActive || m_bAnswered || m_bErrorAnswer ||
        m_dwSendPageAllCount >= kMaxPageAllSends)
      return;
    // 重发PageAll
    MLOG_WARN(0, "PageReqPartitionSvc \xd6\xd8\xb7\xa2PageAll m_dwSendPageAllCount =%d",
              static_cast<int>(m_dwSendPageAllCount));
    // Set before the send, so OnRecvAfter already drops one error if the earlier request fails in
    // the meantime.
    m_bResending = true;
  }
  // Outside the block, because SendPageAll locks m_mutex itself.
  SendPageAll();
}
