/*
 * Takes certain quote requests away from the session before they are sent, publishes each as a
 * JSON notification, and turns the JSON that comes back through SetOptV into a binary record for
 * the waiting job. TakeOverForSDK files a request in m_mapPendingSDK; TakePending or ExpireSDKJobs
 * removes it, and whichever gets there first decides how the job ends. Snapshot records, answered
 * or pushed, are remembered by code, and later tick-list answers are completed with them.
 * Functions 4650 and 4651 take another route, through CacheRequest and CacheAnswer.
 */
#include "marketdata/CProtocolSZSDK2QORSrc.h"

#include "appcore/BreedType.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/JsonMembers.h"
#include "marketdata/L2AnswerRecords.h"
#include "appcore/ServiceLogTexts.h"
#include "appcore/XLog.h"
#include "clib/ClibNumberText.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/XmlCodePages.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using platform::Bytes;
using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

// 获取上证云 MP_ZST_NREQ(nFuncID=%d;pIJob=%p)
constexpr LPCSTR kGotAnswer = "\xbb\xf1\xc8\xa1\xc9\xcf\xd6\xa4\xd4\xc6 MP_ZST_NREQ(nFuncID=%d;pIJob=%p)";
// 获取上证云 MP_ZST_NREQ(stock=%s;pIJob=%p)
constexpr LPCSTR kGotChart = "\xbb\xf1\xc8\xa1\xc9\xcf\xd6\xa4\xd4\xc6 MP_ZST_NREQ(stock=%s;pIJob=%p)";

// A null pointer and a root of type JT_NULL both come back as an empty reference, so callers need
// a single test.
CJsonRef Parse(LPCSTR lpszText) {
  if (!lpszText) return CJsonRef();
  CJsonRef root(CJson::ParseText(lpszText, XMLCP_GBK, XMLCP_GBK));
  if (CJsonVariant::GetType(root.get()) == JT_NULL) return CJsonRef();
  return root;
}

// Goes through text, so the member need not be a JSON number. Text that does not start with a
// number gives 0, which matches none of the function numbers handled here.
int MemberIntFromText(CJsonVariant* pObject, LPCSTR lpszKey) {
  CJsonRef value = jsonmember::Member(pObject, lpszKey);
  return static_cast<int>(std::strtol(CJsonVariant::AsStr(value.get(), TRUE).GetString(), nullptr, 10));
}

// A snapshot's "Data" is a text that itself holds a JSON object.
CJsonRef InnerObject(CJsonVariant* pObject, LPCSTR lpszKey) {
  CJsonRef value = jsonmember::Member(pObject, lpszKey);
  if (!value) return CJsonRef();
  CJsonRef inner = Parse(CJsonVariant::AsStr(value.get(), TRUE).GetString());
  // Text that parses to something other than an object, such as an array, counts as no snapshot at
  // all.
  return CJsonVariant::GetType(inner.get()) == JT_OBJECT ? std::move(inner) : CJsonRef();
}

// The request's "Data" member, from the fields of the request body.
CJsonVariant* RequestData(int nFuncID, const Bytes& body) {
  const platform::ByteReader r(body);
  CJsonVariant* pData = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  jsonmember::Set(pData, "setcode", CJsonVariant::NewInteger(r.at<int16_t>(2)));
  jsonmember::Set(pData, "code", CJsonVariant::NewString(l2records::RequestCode(body).c_str()));
  if (nFuncID == 4655) {
    // The fields lie back to back without padding: four bytes at 26, four at 30, two at 34 and one
    // at 36. They are therefore read by offset, and a change of one width would shift everything
    // after it.
    jsonmember::Set(pData, "ldate", CJsonVariant::NewInteger(r.at<int32_t>(26)));
    jsonmember::Set(pData, "startxh", CJsonVariant::NewInteger(r.at<int32_t>(30)));
    jsonmember::Set(pData, "wantnum", CJsonVariant::NewInteger(r.at<int16_t>(34)));
    jsonmember::Set(pData, "has_attachinfo", CJsonVariant::NewInteger(r.at<int8_t>(36)));
  } else if (nFuncID == 4680) {
    // OnAnsData reads this same byte again from the kept request, as the number of levels to
    // build.
    jsonmember::Set(pData, "has_bspnum", CJsonVariant::NewInteger(r.at<int8_t>(26)));
  }
  // The object has no parent yet. TakeOverForSDK attaches it to its request and releases just that
  // outer object.
  return pData;
}

}  // namespace

const qor::mobile::DataServiceClassInfo CProtocolSZSDK2QORSrc::kInfo = {
    "CProtocolSZSDK2QORSrc", CProtocolSZSDK2QORSrc::kServiceName, sizeof(CProtocolSZSDK2QORSrc), 1,
    &CProtocolSZSDK2QORSrc::Create};

qor::mobile::IDataService* CProtocolSZSDK2QORSrc::Create(IMBClient* pIOwner, IAppCore* pICore) {
  return new CProtocolSZSDK2QORSrc(pIOwner, pICore);
}

CProtocolSZSDK2QORSrc::CProtocolSZSDK2QORSrc(IMBClient* pIOwner, IAppCore* pICore, Clock clock)
    : CDataServiceBase(pIOwner, pICore, kServiceName, qor::mobile::HookType_Maintain), m_clock(std::move(clock)) {
  // Whole seconds, the unit in which kSDKAnswerWait is compared.
  if (!m_clock) m_clock = [] { return static_cast<INT64>(std::time(nullptr)); };
  // The bridge hands the request text on to the SDK; a JSON answer carries it as it is.
  SetIXAnswer(false);
  qor::mobile::ILocalCfg* pCfg = pICore ? pICore->GetSystemCfg() : nullptr;
  m_bUseSZYL2 = pCfg && pCfg->GetInt("Public", "UserSZYL2", -1, false) == 1;
  // Past this point pICore cannot be null, because the switch is on only when a configuration was
  // obtained from it. While switched off, the instance registers neither hook nor timer.
  if (!m_bUseSZYL2) return;
  pICore->AddEventHook(this);
  m_nTimerID = pICore->SetTimer(1, this, true);
}

CProtocolSZSDK2QORSrc::~CProtocolSZSDK2QORSrc() {
  if (m_pIAppCore) {
    m_pIAppCore->RemoveEventHook(this);
    if (m_nTimerID != 0) m_pIAppCore->KillTimer(m_nTimerID);
  }
  std::map<UINT64, PendingSDKJob> pending;
  {
    std::lock_guard lock(m_csData);
    pending.swap(m_mapPendingSDK);
  }
  // Gives back the two references taken in TakeOverForSDK, working on a local map so that Release
  // runs without the lock.
  for (auto& [id, job] : pending) {
    job.pIJob->Release();
    job.pISession->Release();
  }
  std::map<qor::zediv::IJob*, int> atServer;
  std::map<std::string, std::unique_ptr<L2StockCache>> stocks;
  {
    std::lock_guard lock(m_csData);
    atServer.swap(m_mapJobFuncID);
    m_mapJobReq.clear();
    stocks.swap(m_mapStockCache);
  }
  // The references belong to the keys of m_mapJobFuncID. m_mapJobReq owns none, which is why
  // clearing it is enough.
  for (auto& [pIJob, nFuncID] : atServer) pIJob->Release();
}

int CProtocolSZSDK2QORSrc::GetOptV(LPCSTR lpszKey, va_list) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key != "IFTransL2Data") MLOG_NOTICE(-1, servicelog::kKeyUnsupported, key.c_str());
  return 0;
}

int CProtocolSZSDK2QORSrc::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "SetAnsData") {
    OnAnsData(va_arg(args, LPCSTR));
    return 0;
  }
  if (key == "SetPushData") {
    // The arguments are read in separate statements because their order matters: inside one call
    // expression C++ would not fix the order in which va_arg runs.
    LPCSTR lpszJson = va_arg(args, LPCSTR);
    LPCSTR lpszCode = va_arg(args, LPCSTR);
    const int nMarket = va_arg(args, int);
    return OnPushData(lpszJson, lpszCode, nMarket);
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

// Returns a copy, so the request stays readable after Complete has replaced the job's body. A
// missing or empty body gives an empty result.
Bytes CProtocolSZSDK2QORSrc::JobBody(qor::zediv::IJob* pIJob) {
  LPCVOID pBody = nullptr;
  int nBody = 0;
  pIJob->Get("Body", &pBody, &nBody);
  if (!pBody || nBody <= 0) return {};
  const auto* p = static_cast<const uint8_t*>(pBody);
  return Bytes(p, p + nBody);
}

int CProtocolSZSDK2QORSrc::GetPendingSDKCount() {
  std::lock_guard lock(m_csData);
  return static_cast<int>(m_mapPendingSDK.size());
}

bool CProtocolSZSDK2QORSrc::ServesSession(ISession* pISession) {
  // pISession is tested first, so that a null session can never match a client that has none.
  return pISession && m_pIMBClient && m_pIMBClient->GetSession() == pISession;
}

// The leading digit is checked because strtoll would also accept a sign or blanks. With market 1,
// "600000" is within the range, while "000001" (1) and "990001" are not. The breed lookup comes
// last and runs just for jobs that passed the other tests.
bool CProtocolSZSDK2QORSrc::IsL2Redirect(qor::zediv::IJob* pIJob, int nMarket, const std::string& code) {
  if (!m_bUseSZYL2 || code.empty() || code[0] < '0' || code[0] > '9') return false;
  const long long number = std::strtoll(code.c_str(), nullptr, 10);
  if (number < 1000 || number > 989999 || nMarket != 1) return false;
  if (jobvalue::Int(pIJob, "Target") != 4) return false;
  const std::string breed = GetBreedTypeStr(static_cast<short>(nMarket), code.c_str());
  return breed != "BKZS" && breed != "HYBKZS";
}

int CProtocolSZSDK2QORSrc::OnSendBefore(ISession* pISession, SESSIONEVENT* pEvent) {
  // Keeps the session alive for the whole call; SessionHold gives the reference back on every
  // return path.
  if (pISession) pISession->AddRef();
  struct SessionHold {
    ISession* p;
    ~SessionHold() {
      if (p) p->Release();
    }
  } hold{pISession};
  MLOG_MUST(pEvent && pEvent->pIJob, "pEvent->pIJob != NULL");
  if (!pEvent || !pEvent->pIJob || !ServesSession(pISession)) return 0;
  qor::zediv::IJob* pIJob = pEvent->pIJob;
  if (jobvalue::Text(pIJob, "ObjClsName", 64) != jobclass::kRedirect) return 0;
  const int nFuncID = jobvalue::Int(pIJob, "ReqNo");
  const Bytes body = JobBody(pIJob);
  // These two go to the cache without passing the IsL2Redirect test below, so CacheRequest also
  // receives requests that would fail it.
  if (nFuncID == 4650 || nFuncID == 4651) return CacheRequest(pISession, pIJob, nFuncID, body);
  if (nFuncID != 4655 && nFuncID != 4671 && nFuncID != 4680) return 0;
  if (!IsL2Redirect(pIJob, l2records::RequestMarket(body), l2records::RequestCode(body))) return 0;
  return TakeOverForSDK(pISession, pIJob, nFuncID, body);
}

int CProtocolSZSDK2QORSrc::TakeOverForSDK(ISession* pISession, qor::zediv::IJob* pIJob, int nFuncID,
                                          const Bytes& body) {
  UINT64 nJobID = 0;
  {
    std::lock_guard lock(m_csData);
    // Taking the number and filing the entry happen under one lock, and before the notification
    // goes out, so even an immediate answer finds its job. The body is kept because the answer is
    // later built from the code, market and other fields of the request.
    nJobID = m_nNextJobID++;
    pIJob->Set("AddRef");
    pISession->AddRef();
    m_mapPendingSDK[nJobID] = PendingSDKJob{pIJob, pISession, body, nFuncID, m_clock()};
  }
  CJsonVariant* pRequest = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  jsonmember::Set(pRequest, "FuncID", CJsonVariant::NewInteger(nFuncID));
  jsonmember::Set(pRequest, "Data", RequestData(nFuncID, body));
  jsonmember::Set(pRequest, "JobID", CJsonVariant::NewUInt64(nJobID));
  AsyncNotify(pRequest, kServiceName, "0", 0, "", false);
  CJsonVariant::Release(pRequest);
  return 1;
}

int CProtocolSZSDK2QORSrc::OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) {
  MLOG_MUST(pEvent && pEvent->pIJob, "pEvent->pIJob != NULL");
  if (!pEvent || !pEvent->pIJob) return 0;
  return CacheAnswer(pISession, pEvent->pIJob);
}

// Finding and erasing under one lock lets a single caller win the entry. The job and session
// references pass to that caller, who must release them, normally through Complete.
bool CProtocolSZSDK2QORSrc::TakePending(UINT64 nJobID, PendingSDKJob& job) {
  std::lock_guard lock(m_csData);
  auto it = m_mapPendingSDK.find(nJobID);
  if (it == m_mapPendingSDK.end()) return false;
  job = std::move(it->second);
  m_mapPendingSDK.erase(it);
  return true;
}

// With a body, nErrType is ignored and the job's error type is left alone; without one, the body
// is emptied and the error type set. The references are dropped only after RecvJob, since the
// event carries plain pointers. The caller must not use the job or session afterwards.
void CProtocolSZSDK2QORSrc::Complete(PendingSDKJob& job, const Bytes* pBody, int nErrType) {
  if (pBody) {
    job.pIJob->Set("Body", static_cast<LPCVOID>(pBody->data()), static_cast<int>(pBody->size()));
  } else {
    job.pIJob->Set("Body", static_cast<LPCVOID>(nullptr), 0);
    job.pIJob->Set("ErrType", nErrType);
  }
  SESSIONEVENT event{qor::mobile::Event_JobAns, job.pISession, job.pIJob};
  job.pISession->RecvJob(&event, 0);
  job.pIJob->Release();
  job.pISession->Release();
}

// Hands out a copy, so the caller can work on it without the lock while a push replaces the stored
// one. An unknown code gives an empty result.
Bytes CProtocolSZSDK2QORSrc::SnapshotOf(const std::string& code) {
  std::lock_guard lock(m_csData);
  auto it = m_mapSnapshotByCode.find(code);
  return it == m_mapSnapshotByCode.end() ? Bytes{} : it->second;
}

void CProtocolSZSDK2QORSrc::OnAnsData(LPCSTR lpszJson) {
  CJsonRef root = Parse(lpszJson);
  if (!root) return;
  CJsonRef jobID = jsonmember::Member(root.get(), "JobID");
  // Parsed as 64 bits, the width of the map key; reading it like FuncID would cut it down to int.
  const UINT64 nJobID = clibStrToUInt64(CJsonVariant::AsStr(jobID.get(), TRUE).GetString());
  const int nFuncID = MemberIntFromText(root.get(), "FuncID");
  PendingSDKJob job;
  // An ID that was already answered or has expired is no longer in the map, so a repeated or late
  // answer ends here.
  if (!TakePending(nJobID, job)) return;
  if (job.request.empty()) {
    job.pIJob->Release();
    job.pISession->Release();
    return;
  }
  MLOG_INFO(0, kGotAnswer, nFuncID, static_cast<void*>(job.pIJob));
  const std::string code = l2records::RequestCode(job.request);
  const int nMarket = l2records::RequestMarket(job.request);
  CJsonRef data = jsonmember::Member(root.get(), "Data");
  Bytes record;
  CJsonRef snapshot;
  if (nFuncID != job.nFuncID) {
    // Built from the request of another function, the record would be garbage.
  } else if (nFuncID == 4655) {
    record = l2records::BuildTickList(data.get(), job.request);
  } else if (nFuncID == 4653) {
    MLOG_INFO(0, kGotChart, code.c_str(), static_cast<void*>(job.pIJob));
    record = l2records::BuildMinuteChart(data.get(), job.request);
  } else if (nFuncID == 4671) {
    record = l2records::BuildQueueFromAnswer(data.get(), nMarket, code);
  } else if (nFuncID == 4680) {
    // Here "Data" is text with JSON inside, so it is parsed again instead of using data. The
    // result is declared outside the branch because its statistics are needed after the job is
    // complete.
    snapshot = InnerObject(root.get(), "Data");
    const int nLevels = platform::ByteReader(job.request).at<int8_t>(26);
    record = l2records::BuildSnapshot(snapshot.get(), nMarket, code, nLevels, true);
  }
  // Catches a function number that differs from the request's as well as a builder that produced
  // nothing.
  if (record.empty()) {
    Complete(job, nullptr, kErrMalformed);
    return;
  }
  if (nFuncID == 4655 || nFuncID == 4653) {
    // The answer is supplemented from the last snapshot of the same code; when none has been
    // stored, FillAttach gets a null pointer.
    const Bytes known = SnapshotOf(code);
    float fLastAverage = 0;
    if (nFuncID == 4653) {
      const platform::ByteReader r(record);
      const size_t n = r.at<uint16_t>(33);
      if (n > 0) fLastAverage = r.at<float>(35 + 18 * (n - 1) + 6);
    }
    l2records::FillAttach(nFuncID, record, known.empty() ? nullptr : &known, fLastAverage);
  }
  Complete(job, &record, 0);
  if (nFuncID == 4680) {
    {
      // The lock ends with this block, before OnSnapshotArrival, so that held answers are not
      // delivered under it.
      std::lock_guard lock(m_csData);
      m_mapSnapshotByCode[code] = record;
    }
    OnSnapshotArrival(record, snapshot.get());
  }
}

// A push belongs to no waiting job, so code and market come from the caller and not from a kept
// request. An empty code returns 1; unreadable text and other functions are dropped with 0.
int CProtocolSZSDK2QORSrc::OnPushData(LPCSTR lpszJson, LPCSTR lpszCode, int nMarket) {
  const std::string code = lpszCode ? lpszCode : "";
  if (code.empty()) return 1;
  CJsonRef root = Parse(lpszJson);
  if (!root) return 0;
  const int nFuncID = MemberIntFromText(root.get(), "FuncID");
  Bytes record;
  LPCSTR lpszKey = nullptr;
  int nPushType = 0;
  if (nFuncID == 4671) {
    CJsonRef data = jsonmember::Member(root.get(), "Data");
    CJsonRef info = jsonmember::Member(root.get(), "HQInfo");
    record = l2records::BuildQueueFromPush(data.get(), info.get(), nMarket, code);
    lpszKey = "SetQueue";
    nPushType = 112;
  } else if (nFuncID == 4680) {
    CJsonRef snapshot = InnerObject(root.get(), "Data");
    // No request states a level count here, so the fixed kPushLevels is used.
    record = l2records::BuildSnapshot(snapshot.get(), nMarket, code, l2records::kPushLevels, false);
    lpszKey = "SetPushHQ";
    nPushType = 111;
    // Held to the end of this branch only, so the SetOpt call below runs unlocked.
    std::lock_guard lock(m_csData);
    m_mapSnapshotByCode[code] = record;
  } else {
    return 0;
  }
  qor::mobile::IDataService* pIMaintain =
      m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "HQDataMaintainSvr") : nullptr;
  // Without the service the push is not forwarded, but a snapshot has already been stored for
  // later answers.
  if (pIMaintain)
    pIMaintain->SetOpt(lpszKey, static_cast<const BYTE*>(record.data()), static_cast<int>(record.size()), nPushType);
  return 0;
}

void CProtocolSZSDK2QORSrc::ExpireSDKJobs(INT64 now) {
  std::vector<PendingSDKJob> expired;
  {
    std::lock_guard lock(m_csData);
    for (auto it = m_mapPendingSDK.begin(); it != m_mapPendingSDK.end();) {
      // A job asked at 100 is kept at 109 and expires at 110, with a wait of 10.
      if (now - it->second.tAsked < kSDKAnswerWait) {
        ++it;
        continue;
      }
      expired.push_back(std::move(it->second));
      it = m_mapPendingSDK.erase(it);
    }
  }
  // Completed after the lock is released, because Complete calls into the session. The entries
  // have left the map, so an answer arriving now cannot complete them a second time.
  for (PendingSDKJob& job : expired) Complete(job, nullptr, kErrTimedOut);
}

void CProtocolSZSDK2QORSrc::OnTimer(int) {
  // One reading of the clock serves both checks, so they judge their waits against the same
  // moment.
  const INT64 now = m_clock();
  ExpireSDKJobs(now);
  ReleaseStaleSnapshots(now);
}
