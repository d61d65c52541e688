/*
 * Runs the push-channel login as a chain of asynchronous steps across three links. Execute makes
 * the push and TPM clients and connects only the backstage link; its login commit, arriving in
 * OnBackstageEvent, connects the TPM link. Once that is up, a touch job is sent on it, the touch
 * answer triggers ApplySSO on the backstage link, that answer leads to LoginTPM, and OnLoginAns
 * stores the device token and commits the login. From then on Notify passes pushes to the push
 * link's session through ForwardPush. The handlers of the steps take m_csTPM, which is recursive
 * because the steps call each other with it held.
 */
#include "services/CTPMSvc.h"

#include "services/TPMLoginBody.h"

#include "appcore/ILocalCfg.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "ix/CIXCommon.h"

#include <cstdlib>
#include <vector>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr LPCSTR kSSOFailed = "\xc9\xea\xc7\xebSSO\xca\xa7\xb0\xdc!!";  // 申请SSO失败!!
constexpr LPCSTR kSSORefused = "\xc9\xea\xc7\xebSSO\xca\xa7\xb0\xdc(%s)";  // 申请SSO失败(%s)
constexpr LPCSTR kTPMLoggedIn = "TPM\xc1\xb4\xbd\xd3\xb5\xc7\xc2\xbd\xb3\xc9\xb9\xa6!";  // TPM链接登陆成功!
constexpr LPCSTR kPushName = "PushSwapLink";
constexpr LPCSTR kTPMName = "TPMLink";
constexpr LPCSTR kTPMCluster = "10000";
constexpr int kPushClientType = 8;
constexpr int kTPMClientType = 16;
constexpr int kTPMBuildType = 44;
constexpr size_t kTPMMachineField = 6;
constexpr size_t kTPMInfoField = 13;
constexpr size_t kTPMFieldMax = 31;
constexpr DWORD kSSORoom = 512;
constexpr int kTPMCodePage = 936;
// The session state of an open link that has not logged in.
constexpr int kTPMStateConnected = 2;

// Picks one entry of the semicolon-separated machine information, counted from 0, so
// kTPMMachineField (6) is the seventh entry. A missing core, missing information or a list that is
// too short gives an empty string, and longer entries are cut to 31 characters.
std::string MachineField(IAppCore* pICore, size_t nField) {
  qor::mobile::IAppInfo* pIInfo = pICore ? pICore->GetAppInfo() : nullptr;
  std::vector<std::string> fields;
  SplitStrToArray(pIInfo ? pIInfo->GetMachineInfo() : "", ";", fields);
  return fields.size() > nField ? fields[nField].substr(0, kTPMFieldMax) : std::string();
}

// Takes the pointer by reference and clears it, so a second call for the same member does nothing.
void ReleaseClient(IAppCore* pICore, IMBClient*& pIClient, LPCSTR lpszName) {
  if (!pIClient) return;
  // The core lists clients without a reference of their own.
  if (pICore) pICore->RemoveMBClient(lpszName);
  // Dropped only after the core's list has let go of the name; the other way round the list could
  // for a moment name a client that is already destroyed.
  pIClient->Release();
  pIClient = nullptr;
}

// The request name of an answer: "Name", or the decimal "ReqNo" or "CmdNo" by class.
std::string RequestName(qor::zediv::IJob* pIJob, const std::string& className) {
  if (className == jobclass::kInetTQL) return jobvalue::Text(pIJob, "Name", 256);
  if (className == "CTAJob_Redirect") return std::to_string(jobvalue::Int(pIJob, "ReqNo"));
  if (className == "CTAJob_RAW") return std::to_string(jobvalue::Int(pIJob, "CmdNo"));
  // Other classes have no request name; the empty string equals none of the names the handlers
  // compare with.
  return std::string();
}

}  // namespace

const qor::mobile::DataServiceClassInfo CTPMSvc::kInfo = {"CTPMSvc", "TPMSvc", sizeof(CTPMSvc), 1,
                                                          &CTPMSvc::CreateInstance};

CTPMSvc::CTPMSvc(IMBClient* pIOwner, IAppCore* pICore)
    : CDataServiceBase(pIOwner, pICore, "TPMSvc", 0), m_BackstageTP(this, pICore) {
  m_pCacheCfg = pICore
      ? pICore->CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, pICore->GetTmpPath(), false)
      : nullptr;
  MLOG_MUST(m_pCacheCfg != nullptr, "m_pCacheCfg != NULL");
  if (m_pCacheCfg) {
    // The token is kept as unsigned decimal text, at most 20 digits, so 32 bytes hold it with its
    // terminator. Without a stored token m_nDeviceToken stays 0, and the first login goes out with
    // that.
    char szToken[32] = {};
    m_pCacheCfg->GetString("TPM", "DeviceToken", szToken, sizeof szToken, -1, false);
    szToken[sizeof szToken - 1] = '\0';
    if (szToken[0] != '\0') m_nDeviceToken = static_cast<int64_t>(std::strtoull(szToken, nullptr, 10));
  }
  qor::mobile::ILocalCfg* pISystem = pICore ? pICore->GetSystemCfg() : nullptr;
  if (pISystem) {
    m_dwVendorId = static_cast<uint32_t>(pISystem->GetInt("Public", "VendorId", -1, false));
    m_dwAppId = static_cast<uint32_t>(pISystem->GetInt("Public", "AppId", -1, false));
  }
  m_strMACHINEID = MachineField(pICore, kTPMMachineField);
  m_strClientInfo = MachineField(pICore, kTPMInfoField);
}

CTPMSvc::~CTPMSvc() {
  ReleaseClient(m_pIAppCore, m_pMBClientTPM, kTPMName);
  ReleaseClient(m_pIAppCore, m_pMBClientPush, kPushName);
  CJsonVariant::SafeRelease(m_jsRunParam);
}

qor::mobile::IDataService* CTPMSvc::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CTPMSvc(pIOwner, pICore);
}

int CTPMSvc::SetOptV(LPCSTR lpszKey, va_list args) {
  const std::string key = lpszKey ? lpszKey : "";
  if (key == "RunParam") {
    // Replaces the whole parameter set, and null text clears it. Execute reads "Token", "OID" and
    // "ClustreID" once, so set them before it; a later change reaches only UpdateDeviceInfo, which
    // reads "OID" again after a login that asks for registration.
    const LPCSTR lpszJson = va_arg(args, LPCSTR);
    CJsonVariant* pRoot = lpszJson ? CJson::ParseText(lpszJson, kTPMCodePage, kTPMCodePage) : nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_csTPM);
    CJsonVariant::SafeRelease(m_jsRunParam);
    m_jsRunParam = pRoot;
    return 0;
  }
  if (key == "OID") {
    const LPCSTR lpszOID = va_arg(args, LPCSTR);
    std::lock_guard<std::recursive_mutex> lock(m_csTPM);
    m_strOIDOpt = lpszOID ? lpszOID : "";
    return 0;
  }
  return CDataServiceBase::SetOptV(lpszKey, args);
}

int CTPMSvc::GetOptV(LPCSTR lpszKey, va_list args) {
  if (!lpszKey || std::string(lpszKey) != "GetPushSession") return 0;
  ISession** ppISession = va_arg(args, ISession**);
  std::lock_guard<std::recursive_mutex> lock(m_csTPM);
  // Without a push client the caller's pointer is left as it was and the result is still 0, so the
  // caller has to start it at null to tell the two cases apart.
  if (ppISession && m_pMBClientPush) *ppISession = m_pMBClientPush->GetSession();
  return 0;
}

// Call with m_csTPM held, since SetOptV may swap the tree and release the old one. A missing key
// reads as an empty string.
std::string CTPMSvc::RunParamText(LPCSTR lpszKey) const {
  CJsonRef item(CJsonVariant::GetItem(m_jsRunParam, lpszKey));
  return item ? std::string(CJsonVariant::AsStr(item.get(), TRUE).GetString()) : std::string();
}

void CTPMSvc::SetClientInfo(ISession* pISession, const std::string& clientInfo) {
  pISession->SetOpt("ClientInfo", "androidPush", "gPhone", kTPMBuildType, clientInfo.c_str(), 0, "", "", "", 0);
}

int CTPMSvc::Execute(INT64 nJobData, LPCSTR, int) {
  // The caller's sink comes as the job data, which is pointer-sized end to end.
  auto* pISink = reinterpret_cast<qor::mobile::IMsgNotify*>(static_cast<intptr_t>(nJobData));
  std::lock_guard<std::recursive_mutex> lock(m_csTPM);
  // The TPM client doubles as the "already started" mark: a repeated call returns 0 and ignores
  // the new sink.
  if (m_pMBClientTPM) return 0;
  if (!pISink || !m_pIAppCore) return 1;
  m_pMBClientPush = m_pIAppCore->CreateMBClient(kPushClientType, kPushName);
  if (!m_pMBClientPush) return 1;
  m_pMBClientPush->AddRef();
  // The two sessions report to different places: this one to the caller's sink, the TPM session
  // below to this service. ForwardPush is what joins them.
  if (ISession* pIPush = m_pMBClientPush->GetSession()) pIPush->Init(pISink, kPushClientType, kTPMCluster);

  m_pMBClientTPM = m_pIAppCore->CreateMBClient(kTPMClientType, kTPMName);
  MLOG_MUST(m_pMBClientTPM != nullptr, "m_pMBClientTPM != NULL");
  if (m_pMBClientTPM) {
    m_pMBClientTPM->AddRef();
    if (ISession* pITPM = m_pMBClientTPM->GetSession()) {
      pITPM->SetOpt("OpenJobName", "CTAJob_Open");
      pITPM->SetOpt("PushQueueTag", 1);
      SetClientInfo(pITPM, m_strClientInfo);
      pITPM->Init(this, kTPMClientType, kTPMCluster);
    }
  }
  // The parameters go in before Open. Only the backstage link is connected here; the TPM link
  // waits for kLoginCommitted, because its login needs a token that is requested over the
  // backstage session.
  m_BackstageTP.SetRunParam(RunParamText("Token"), RunParamText("OID"), RunParamText("ClustreID"));
  if (m_BackstageTP.Open(m_strClientInfo)) {
    if (ISession* pIBackstage = m_BackstageTP.GetSession()) pIBackstage->Connect();
  }
  return 0;
}

ISession* CTPMSvc::GetTPMSession() const { return m_pMBClientTPM ? m_pMBClientTPM->GetSession() : nullptr; }

void CTPMSvc::OnBackstageEvent(SESSIONEVENT& event) {
  std::lock_guard<std::recursive_mutex> lock(m_csTPM);
  if (event.nEvent == kLoginCommitted) {
    // Three cases follow a backstage login. A closed TPM link is connected, and its connect event
    // starts the token request later. A link that is open but not logged in (state 2) asks for the
    // token now. In another state nothing is done, so a repeated backstage login does not disturb
    // a TPM login that is in place.
    ISession* pITPM = GetTPMSession();
    if (!pITPM) return;
    if (!pITPM->IsConnected()) {
      pITPM->Connect();
    } else if (pITPM->GetState() == kTPMStateConnected) {
      ApplySSO();
    }
    return;
  }
  if (event.nEvent != qor::mobile::Event_JobAns || !event.pIJob) return;
  const std::string className = jobvalue::Text(event.pIJob, "ObjClsName", 64);
  // Other answers on the backstage link, such as the one to "PUL:update_device_info", end here
  // without effect.
  if (RequestName(event.pIJob, className) != "SSO:applysso") return;
  OnApplySSOAns(jobvalue::Data(event.pIJob, "Body"), jobvalue::Int(event.pIJob, "ErrType"));
}

// Asks for the single-sign-on token. The request travels on the backstage session, not the TPM
// one, so its answer comes back through OnBackstageEvent, which hands it to OnApplySSOAns.
void CTPMSvc::ApplySSO() {
  ISession* pIBackstage = m_BackstageTP.GetSession();
  if (!pIBackstage) return;
  std::vector<BYTE> buffer(kSSORoom, 0);
  CIXCommon ix(nullptr, nullptr);
  ix.CreateStructToNodeWrite("SSO:applysso", buffer.data(), kSSORoom);
  ix.ModifyPkgOpt(IXPKGOPT_KEYS, 0);
  ix.InitBuffer();
  ix.SetItemValue("LoginType", "10");
  ix.SetItemValue("MachineID", m_strMACHINEID.c_str());
  ix.SetItemLongValue("VendorID", static_cast<LONG>(m_dwVendorId));
  ix.SetItemLongValue("AppID", static_cast<LONG>(m_dwAppId));
  ix.AddEOL();
  if (!ix.SetEOR()) MLOG_WARN(0, "%s", "SSO:applysso: the request could not be completed");
  qor::zediv::IJob* pIJob = pIBackstage->CreateJob(jobclass::kInetTQL, 0, 5);
  if (!pIJob) return;
  pIJob->Set("Name", "SSO:applysso");
  pIJob->Set("Body", static_cast<LPCVOID>(buffer.data()), static_cast<int>(ix.GetIXSize() - 1));
  pIBackstage->Execute(pIJob);
  pIJob->Release();
}

CTPMSvc::CheckUserAnswer CTPMSvc::ReadCheckUser(const platform::Bytes& body) {
  CheckUserAnswer answer;
  // The body is copied so that a zero byte can be added: the reader then works on terminated text
  // of its own, even for an empty body.
  std::vector<BYTE> text(body.begin(), body.end());
  text.push_back(0);
  CIXCommon ix(nullptr, nullptr);
  // An unreadable body returns the default answer with nReturnNo -1, which callers see as a
  // refusal. With another non-zero number only the message is filled, and the user fields stay
  // empty.
  if (!ix.CreateStructToNodeRead("ACL:checkuser", text.data(), static_cast<DWORD>(text.size()))) return answer;
  answer.nReturnNo = ix.GetReturnNo();
  char szMessage[64] = {};
  ix.GetErrmsg(szMessage, sizeof szMessage);
  answer.message = szMessage;
  if (answer.nReturnNo != 0) return answer;
  char szQORID[128] = {};
  char szZH[32] = {};
  char szToken[128] = {};
  ix.GetItemValueFromKey("QORID", szQORID, sizeof szQORID);
  ix.GetItemValueFromKey("ZH", szZH, sizeof szZH);
  ix.GetItemValueFromKey("Token", szToken, sizeof szToken);
  answer.qorid = szQORID;
  answer.zh = szZH;
  answer.token = szToken;
  return answer;
}

void CTPMSvc::OnApplySSOAns(const platform::Bytes& body, int nErrType) {
  ISession* pITPM = GetTPMSession();
  if (nErrType != 0) {
    MLOG_ERR(0, "%s", kSSOFailed);
    if (pITPM) pITPM->AbortLoginOperator();
  }
  const CheckUserAnswer answer = ReadCheckUser(body);
  if (answer.nReturnNo != 0) {
    MLOG_ERR(0, kSSORefused, answer.message.c_str());
    if (pITPM) pITPM->AbortLoginOperator();
    return;
  }
  // Kept as a member because LoginTPM builds its request from members alone; it has to be stored
  // before that call.
  m_strSSOToken = answer.token;
  LoginTPM();
}

// Sends the raw login request made of machine id, vendor, application, device token and the
// single-sign-on token. Its answer is recognised in OnTPMJobNotify by the same command number,
// tpmlogin::kCmdNo.
void CTPMSvc::LoginTPM() {
  ISession* pITPM = GetTPMSession();
  if (!pITPM) return;
  const auto body = tpmlogin::BuildRequest({m_strMACHINEID, m_dwVendorId, m_dwAppId, m_nDeviceToken, m_strSSOToken});
  qor::zediv::IJob* pIJob = pITPM->CreateJob("CTAJob_RAW", 0, 2);
  if (!pIJob) return;
  pIJob->Set("CmdNo", tpmlogin::kCmdNo);
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  pITPM->Execute(pIJob);
  pIJob->Release();
}

void CTPMSvc::Notify() {
  ISession* pITPM = GetTPMSession();
  SESSIONEVENT event{};
  // One event is taken per call. An event without a job carries nothing to act on; for the others
  // the job is released once at the end, so the handlers must not release it themselves.
  if (!pITPM || !pITPM->PopEvent(&event) || !event.pIJob) return;
  const int nJobType = jobvalue::Int(event.pIJob, "JobType");
  if (nJobType == 2) {
    OnTPMJobNotify(event);
  } else if (nJobType == 5 || nJobType == 6) {
    ForwardPush(event);
  }
  event.pIJob->Release();
}

void CTPMSvc::OnTPMJobNotify(SESSIONEVENT& event) {
  std::lock_guard<std::recursive_mutex> lock(m_csTPM);
  // A job that failed stops the chain at its step: the error text is logged and no follow-up job
  // is sent.
  if (jobvalue::Int(event.pIJob, "ErrType") != 0) {
    MLOG_ERR(0, "%s", jobvalue::Text(event.pIJob, "ErrInfo", 1024).c_str());
    return;
  }
  // A reconnect is treated like a first connect, so the whole chain of touch, token request and
  // login runs again on the new connection.
  if (event.nEvent == qor::mobile::Event_Connected || event.nEvent == qor::mobile::Event_ReConnected) {
    if (!event.pISession) return;
    qor::zediv::IJob* pITouch = event.pISession->CreateJob("CTAJob_InetTouch", 0, 2);
    if (!pITouch) return;
    event.pISession->Execute(pITouch);
    pITouch->Release();
    return;
  }
  if (event.nEvent != qor::mobile::Event_JobAns) return;
  const std::string className = jobvalue::Text(event.pIJob, "ObjClsName", 64);
  if (className == "CTAJob_InetTouch") {
    ApplySSO();
  } else if (className == "CTAJob_RAW" && RequestName(event.pIJob, className) == std::to_string(tpmlogin::kCmdNo)) {
    OnLoginAns(jobvalue::Data(event.pIJob, "Body"));
  }
}

void CTPMSvc::OnLoginAns(const platform::Bytes& body) {
  tpmlogin::Answer answer;
  ISession* pITPM = GetTPMSession();
  // The answer is read at fixed places: a shorter one cannot be a login.
  if (!tpmlogin::ParseAnswer(body.data(), body.size(), answer)) {
    MLOG_ERR(0, "TPM login answer of %d bytes is too short", static_cast<int>(body.size()));
    if (pITPM) pITPM->AbortLoginOperator();
    return;
  }
  // Written unsigned to match the strtoull on reading: a token of -1 is stored as
  // 18446744073709551615 and comes back as -1.
  const std::string token = std::to_string(static_cast<uint64_t>(answer.nDeviceToken));
  if (m_pCacheCfg) {
    m_pCacheCfg->SetString("TPM", "DeviceToken", token.c_str(), -1, true);
    char szToken[32] = {};
    // Read back from the cache, so the member holds what the next start will find there. Without a
    // cache the answer's value is used directly.
    m_pCacheCfg->GetString("TPM", "DeviceToken", szToken, sizeof szToken, -1, false);
    szToken[sizeof szToken - 1] = '\0';
    m_nDeviceToken = static_cast<int64_t>(std::strtoull(szToken, nullptr, 10));
  } else {
    m_nDeviceToken = answer.nDeviceToken;
  }
  // Must follow the update of m_nDeviceToken, because the registration sends that member.
  if (answer.bRegisterDevice) UpdateDeviceInfo();
  if (m_pMBClientTPM)
    m_pMBClientTPM->SetUserInfo(m_BackstageTP.GetQORID().c_str(), m_BackstageTP.GetZH().c_str(), "999", 0);
  // The commit comes after SetUserInfo, so the client already has its user when the login is
  // declared complete.
  if (pITPM) pITPM->CommitLoginSuccess();
  MLOG_INFO(0, "%s", kTPMLoggedIn);
}

// Renders an array with a single object, for example QORID "q1", OID "o1", PTYPE 2 and PTOKEN
// "77". The token goes out as text in the same unsigned form as in the cache, so all 64 bits
// survive the JSON.
std::string CTPMSvc::DeviceInfoBody(const std::string& qorid, const std::string& oid, int64_t nDeviceToken) {
  CJsonRef devices(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  CJsonRef device(CJsonVariant::NewChild(devices.get(), nullptr, JT_OBJECT));
  CJsonRef qoridValue(CJsonVariant::NewString(qorid.c_str()));
  CJsonRef oidValue(CJsonVariant::NewString(oid.c_str()));
  CJsonRef typeValue(CJsonVariant::NewInteger(2));
  CJsonRef tokenValue(CJsonVariant::NewString(std::to_string(static_cast<uint64_t>(nDeviceToken)).c_str()));
  CJsonVariant::SetItem(device.get(), "QORID", qoridValue.get());
  CJsonVariant::SetItem(device.get(), "OID", oidValue.get());
  CJsonVariant::SetItem(device.get(), "PTYPE", typeValue.get());
  CJsonVariant::SetItem(device.get(), "PTOKEN", tokenValue.get());
  TClibStr text;
  CJsonVariant::Render(devices.get(), TRUE, text);
  return text.GetString();
}

void CTPMSvc::UpdateDeviceInfo() {
  ISession* pIBackstage = m_BackstageTP.GetSession();
  if (!pIBackstage) return;
  const std::string body = DeviceInfoBody(m_BackstageTP.GetQORID(), RunParamText("OID"), m_nDeviceToken);
  qor::zediv::IJob* pIJob = pIBackstage->CreateJob(jobclass::kInetTQL, 0, 2);
  if (!pIJob) return;
  pIJob->Set("Name", "PUL:update_device_info");
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  pIBackstage->Execute(pIJob);
  pIJob->Release();
}

void CTPMSvc::ForwardPush(SESSIONEVENT& event) {
  if (event.nEvent != qor::mobile::Event_Push && event.nEvent != qor::mobile::Event_KickOut) return;
  ISession* pIPush = nullptr;
  {
    // The lock covers only the lookup of the session. RecvJob runs after it is released, so
    // whatever it sets off on the caller's side does not run with m_csTPM held by this method.
    std::lock_guard<std::recursive_mutex> lock(m_csTPM);
    pIPush = m_pMBClientPush ? m_pMBClientPush->GetSession() : nullptr;
  }
  if (pIPush) pIPush->RecvJob(&event, 0);
}
