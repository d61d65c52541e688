/*
 * Turns a quote request from JSON into binary, sends it as a redirect job and turns the answer
 * back into JSON for the caller. SetOptV prepares and Execute sends, so a successful
 * "RedirectData" has to come before Execute. The two share the number, target, length and buffer
 * of the request under m_csRequest. The answer path reads none of these: OnJobAns works from the
 * function number and the caller's job data that travelled with the job, so a newer request can be
 * prepared while an answer is outstanding.
 */
#include "marketdata/CHQDataService.h"

#include "marketdata/DZTPrice.h"
#include "appcore/ServiceLogTexts.h"
#include "appcore/XLog.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/XmlCodePages.h"
#include "foundation/Bytes.h"

#include <cstdlib>
#include <cstring>
#include <string>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;

namespace {

constexpr LPCSTR kLocalName = "Local:HQDataService";
constexpr LPCSTR kBadJson = "Json\xca\xfd\xbe\xdd\xbd\xe2\xce\xf6\xca\xa7\xb0\xdc(%s)";  // Json数据解析失败(%s)
constexpr LPCSTR kNoLayout = "\xca\xfd\xbe\xdd\xd7\xaa\xbb\xbb\xca\xa7\xb0\xdc";  // 数据转换失败
// 该功能号翻译不存在(FuncID=%d)
constexpr LPCSTR kNoAnswerLayout =
    "\xb8\xc3\xb9\xa6\xc4\xdc\xba\xc5\xb7\xad\xd2\xeb\xb2\xbb\xb4\xe6\xd4\xda(FuncID=%d)";

}  // namespace

const qor::mobile::DataServiceClassInfo CHQDataService::kInfo = {"CHQDataService", "HQDataService",
                                                                 sizeof(CHQDataService), 1, &CHQDataService::Create};

qor::mobile::IDataService* CHQDataService::Create(IMBClient* pIOwner, IAppCore* pICore) {
  return new CHQDataService(pIOwner, pICore);
}

CHQDataService::CHQDataService(IMBClient* pIOwner, IAppCore* pICore)
    : CDataServiceBase(pIOwner, pICore, "HQDataService", 0) {
  JoinOwnerSession();
}

// The key alone tells which arguments follow, so each branch must read them in the caller's order
// and with the promoted types. An unknown key reads none, and the base receives args still at its
// first argument.
int CHQDataService::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "RedirectData") {
    const int nReqNo = va_arg(args, int);
    const LPCSTR lpszJson = va_arg(args, LPCSTR);
    return RedirectData(nReqNo, lpszJson);
  }
  if (key == "Target") {
    const int nTarget = va_arg(args, int);
    std::lock_guard lock(m_csRequest);
    m_nTarget = nTarget;
    return 0;
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

int CHQDataService::RedirectData(int nReqNo, LPCSTR lpszJson) {
  std::lock_guard lock(m_csRequest);
  m_nReqNo = nReqNo;
  CJsonVariant* pJson = CJson::ParseText(lpszJson ? lpszJson : "", XMLCP_GBK, XMLCP_GBK);
  // The JSON literal null parses but holds no request, so it is refused like broken text.
  if (!pJson || CJsonVariant::GetType(pJson) == JT_NULL) {
    CJsonVariant::Release(pJson);
    MLOG_WARN(0, kBadJson, lpszJson ? lpszJson : "");
    return -1;
  }
  // A nonzero argument wins; only 0 leaves the function number to the "req" member of the JSON.
  if (m_nReqNo == 0) m_nReqNo = static_cast<int16_t>(CJsonVariant::AsInteger(CJsonVariant::GetItem(pJson, "req")));
  // Cleared for every request: a shorter one never carries bytes of the one before.
  m_request.fill(0);
  // The result is the length in bytes that Execute will send, or -1 when the function has no
  // usable layout. The capacity passed here keeps the translation inside m_request.
  m_nBodyLen = m_trans.JsonToStruct(pJson, static_cast<WORD>(m_nReqNo), m_request.data(), kRequestCapacity);
  CJsonVariant::Release(pJson);
  if (m_nBodyLen == -1) {
    MLOG_WARN(0, "%s", kNoLayout);
    return -1;
  }
  return 0;
}

int CHQDataService::GetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "Target") {
    int* pnTarget = va_arg(args, int*);
    std::lock_guard lock(m_csRequest);
    if (pnTarget) *pnTarget = m_nTarget;
    return 0;
  }
  if (key == "CalcDZT") {
    const LPCSTR lpszCode = va_arg(args, LPCSTR);
    const LPCSTR lpszName = va_arg(args, LPCSTR);
    const LPCSTR lpszClose = va_arg(args, LPCSTR);
    // A short is promoted to int when passed through variable arguments, so it has to be read as
    // int and narrowed afterwards.
    const auto nMarket = static_cast<int16_t>(va_arg(args, int));
    float* pfUp = va_arg(args, float*);
    float* pfDown = va_arg(args, float*);
    const int nPrecision = va_arg(args, int);
    // Null or non-numeric text gives a close of 0. Both prices start from this one value, and the
    // fourth argument of CalcDZTPrice picks the side: 1 for up, 0 for down.
    const auto fClose = static_cast<float>(std::atof(lpszClose ? lpszClose : ""));
    if (pfUp) *pfUp = CalcDZTPrice(lpszCode, lpszName, nMarket, 1, nPrecision, fClose);
    if (pfDown) *pfDown = CalcDZTPrice(lpszCode, lpszName, nMarket, 0, nPrecision, fClose);
    return 0;
  }
  MLOG_WARN(0, servicelog::kKeyUnsupported, key.c_str());
  return 1;
}

// Sends a private copy of the prepared request. The original is not used up, so another Execute
// sends the same bytes again under its own job data.
int CHQDataService::Execute(INT64 nJobData, LPCSTR, int) {
  int nTarget = 0;
  int nReqNo = 0;
  platform::Bytes body;
  {
    std::lock_guard lock(m_csRequest);
    // This covers both a service that never had a request (0) and one whose last translation
    // failed (-1).
    if (m_nBodyLen <= 0) {
      MLOG_WARN(0, "HQDataService has no prepared request (ReqNo=%d)", m_nReqNo);
      return 1;
    }
    nTarget = m_nTarget;
    nReqNo = m_nReqNo;
    // Number, target and bytes are copied under one lock, so they belong to the same request; the
    // job is then built without holding up a thread that prepares the next one.
    body.assign(m_request.begin(), m_request.begin() + m_nBodyLen);
  }
  ISession* pISession = m_pISession;
  qor::zediv::IJob* pIJob = pISession ? pISession->CreateJob("CTAJob_Redirect", nJobData, 5) : nullptr;
  MLOG_MUST(pIJob != nullptr, "pIJob != NULL");
  if (!pIJob) return 0;
  pIJob->Set("Target", nTarget);
  pIJob->Set("ReqNo", nReqNo);
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  // The answer is translated by its function, so the pending value is the function.
  SendJob(pIJob, nReqNo);
  pIJob->Release();
  return 0;
}

void CHQDataService::OnJobAns(qor::zediv::IJob* pIJob, LPCSTR lpszClassName, LPCSTR, LPCVOID pBody, int nBodyLength,
                              INT64 nJobData) {
  if (!lpszClassName || std::strcmp(lpszClassName, "CTAJob_Redirect") != 0) return;
  INT64 nCallerData = 0;
  // nJobData is the pending value given to SendJob, here the function number. The caller's own
  // value was given to CreateJob and is read back from the job.
  pIJob->Get("JobData", &nCallerData);
  ISession* pISession = m_pISession;
  qor::zediv::IJob* pIReply = pISession ? pISession->CreateJob("CTAJob_InetTQL", nCallerData, 5) : nullptr;
  MLOG_MUST(pIReply != nullptr, "pIJobSend != NULL");
  if (!pIReply) return;
  pIReply->Set("Name", kLocalName);
  const auto nFuncID = static_cast<int16_t>(nJobData);
  CJsonVariant* pJson = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  if (m_trans.StructToJson(static_cast<WORD>(nFuncID), pBody, nBodyLength, pJson) == -1) {
    pIReply->Release();
    CJsonVariant::Release(pJson);
    NotifyFailure(nCallerData, nFuncID);
    return;
  }
  TClibStr text;
  CJsonVariant::Render(pJson, TRUE, text);
  CJsonVariant::Release(pJson);
  // The extra byte takes the terminating zero into the body, so an empty object "{}" goes out as 3
  // bytes.
  pIReply->Set("Body", static_cast<LPCVOID>(text.GetString()), text.GetLength() + 1);
  ISession* pIClientSession = m_pIMBClient ? m_pIMBClient->GetSession() : nullptr;
  if (pIClientSession) {
    qor::mobile::SESSIONEVENT event{qor::mobile::Event_JobAns, pIClientSession, pIReply};
    pIClientSession->RecvJob(&event, 1);
  }
  pIReply->Release();
}

void CHQDataService::NotifyFailure(INT64 nJobData, int nFuncID) {
  // The longest text fits: 18 bytes of GBK, 8 for "(FuncID=", at most 6 for a 16-bit number, the
  // bracket and the zero make 34.
  char szText[96] = {};
  clibSafeFormat(szText, sizeof szText, kNoAnswerLayout, nFuncID);
  CJsonVariant* pEmpty = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  {
    // The caller waits under its own job data: the notice carries it.
    std::lock_guard lock(m_csNotify);
    m_nNotifyJobData = nJobData;
    AsyncNotify(pEmpty, "HQDataService", "0", -1, szText, true);
  }
  CJsonVariant::Release(pEmpty);
}
