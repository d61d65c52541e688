/*
 * Checks outgoing quote requests against configured rights and answers refused ones locally
 * instead of letting them go out. The constructor loads the rules into lookup tables before it
 * hooks into the sessions. For each request OnSendBefore runs CheckRight, which reads the job, has
 * Judge find the rule and decide, and lets Refuse feed an error answer back into the session.
 * Judge and SetOptV share the target records under m_csTargets; the refusal is delivered after
 * that lock is released.
 */
#include "services/CHQRightCtrl.h"

#include "appcore/CfgValueText.h"
#include "appcore/JobClassNames.h"
#include "appcore/JobValues.h"
#include "appcore/JsonMembers.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"

#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;
using qor::mobile::ISession;
using qor::mobile::SESSIONEVENT;

namespace {

constexpr int kRightCodePage = 936;
constexpr int kRefusedType = 101;
constexpr int kNoticeCode = 101;
constexpr size_t kCodeMax = 22;
constexpr LPCSTR kRegionError = "\xc7\xf8\xd3\xf2\xb4\xed\xce\xf3";  // 区域错误
constexpr LPCSTR kShortBody = "\xc7\xeb\xc7\xf3\xca\xfd\xbe\xdd\xb2\xbb\xcd\xea\xd5\xfb";  // 请求数据不完整

// Holds a reference to the session for one scope, so the session outlives the hook call even if
// its other owners let go. Copying is barred because a copy would release a reference it never
// took.
class RightSessionHold {
 public:
  explicit RightSessionHold(ISession* pISession) : m_pISession(pISession) {
    if (m_pISession) m_pISession->AddRef();
  }
  ~RightSessionHold() {
    if (m_pISession) m_pISession->Release();
  }
  RightSessionHold(const RightSessionHold&) = delete;
  RightSessionHold& operator=(const RightSessionHold&) = delete;

 private:
  ISession* m_pISession;
};

std::string RuleText(CJsonVariant* pObject, LPCSTR lpszKey) {
  const CJsonRef member = jsonmember::Member(pObject, lpszKey);
  return member ? std::string(CJsonVariant::AsStr(member.get(), TRUE).GetString()) : std::string();
}

// The array size is deduced from the destination, so the limit passed on always fits the field. A
// missing member is copied as empty text.
template <size_t N>
void CopyRuleText(CJsonVariant* pObject, LPCSTR lpszKey, char (&buffer)[N]) {
  CfgCopyText(RuleText(pObject, lpszKey).c_str(), buffer, static_cast<int>(N));
}

// Reads two bytes, low byte first, as a signed number: 2A 12 gives 0x122A, that is 4650, and FF FF
// gives -1. The caller must have checked that at + 1 lies inside the body.
int LittleShort(const std::string& body, size_t at) {
  const auto lo = static_cast<unsigned char>(body[at]);
  const auto hi = static_cast<unsigned char>(body[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}

// The NUL-ended text at the offset, at most kCodeMax characters, never past the body.
std::string CodeAt(const std::string& body, size_t at) {
  if (at >= body.size()) return {};
  const size_t n = std::min(kCodeMax, body.size() - at);
  const std::string raw = body.substr(at, n);
  return raw.substr(0, raw.find('\0'));
}

// Builds the keys of the record map and the domain map, and the key shown in refusals: "600000"
// and 1 give "600000_1". The second number is the target in the two maps but the market for a code
// request.
std::string KeyText(const std::string& first, int nSecond) { return first + "_" + std::to_string(nSecond); }

bool IsCodeRequest(int nReqNo) {
  switch (nReqNo) {
  case 4650:
  case 4653:
  case 4654:
  case 4655:
  case 4670:
  case 4671: return true;
  default: return false;
  }
}

}  // namespace

const qor::mobile::DataServiceClassInfo CHQRightCtrl::kInfo = {"CHQRightCtrl", "HQRightCtrl", sizeof(CHQRightCtrl), 1,
                                                               &CHQRightCtrl::CreateInstance};

CHQRightCtrl::CHQRightCtrl(IMBClient* pIOwner, IAppCore* pICore) : CDataServiceBase(pIOwner, pICore, "HQRightCtrl", 1) {
  if (!pICore) return;
  qor::mobile::ILocalCfg* pISystem = pICore->GetSystemCfg();
  const TClibStr text = pISystem ? pISystem->GetCfgString() : TClibStr();
  CJsonVariant* pRoot = text.GetLength() > 0
      ? CJson::ParseTextLen(text.GetString(), text.GetLength(), kRightCodePage, kRightCodePage)
      : nullptr;
  const CJsonRef root(pRoot);
  const CJsonRef rules = jsonmember::Member(pRoot, "HQRightCtrl");
  // Without an "HQRightCtrl" object no hook is added, so requests are not checked at all.
  // LoadRules comes before AddEventHook so that the tables, which are read without being changed
  // later, are complete when the first request arrives.
  if (rules && CJsonVariant::GetType(rules.get()) == JT_OBJECT) {
    LoadRules(rules.get());
    pICore->AddEventHook(this);
  }
  m_pCacheUserInfo = pICore->GetDataService(nullptr, "CacheUserInfo");
}

CHQRightCtrl::~CHQRightCtrl() {
  if (m_pIAppCore) m_pIAppCore->RemoveEventHook(this);
}

qor::mobile::IDataService* CHQRightCtrl::CreateInstance(IMBClient* pIOwner, IAppCore* pICore) {
  return new CHQRightCtrl(pIOwner, pICore);
}

// Configuration fills only targets 0 and 1; a target that is missing or no object keeps its
// defaults. An absent "Relation" counts as 1, which demands that the target's right be found in
// the record.
void CHQRightCtrl::LoadRules(CJsonVariant* pRules) {
  const CJsonRef targets = jsonmember::Member(pRules, "TargetRight");
  for (int nTarget = 0; nTarget < 2; ++nTarget) {
    const CJsonRef member = jsonmember::Member(targets.get(), nTarget == 0 ? "0" : "1");
    if (!member || CJsonVariant::GetType(member.get()) != JT_OBJECT) continue;
    TargetRecord& target = m_TargetRight[static_cast<size_t>(nTarget)];
    target.bConfigured = true;
    CopyRuleText(member.get(), "Right", target.szRight);
    const CJsonRef relation = jsonmember::Member(member.get(), "Relation");
    target.nRelation = relation ? CJsonVariant::AsInteger(relation.get()) : 1;
  }
  const CJsonRef list = jsonmember::Member(pRules, "RightToSetCode");
  if (!list || CJsonVariant::GetType(list.get()) != JT_ARRAY) return;
  const int nCount = CJsonVariant::GetCount(list.get());
  for (int i = 0; i < nCount; ++i) {
    const CJsonRef element(CJsonVariant::GetItem(list.get(), i));
    RightRecord record;
    CopyRuleText(element.get(), "Right", record.szRight);
    const CJsonRef target = jsonmember::Member(element.get(), "Target");
    record.nTarget = target ? CJsonVariant::AsInteger(target.get()) : 0;
    CopyRuleText(element.get(), "SetCodes", record.szSetCodes);
    CopyRuleText(element.get(), "Range", record.szRange);
    CopyRuleText(element.get(), "TipInfo", record.szTipInfo);
    CopyRuleText(element.get(), "DoMains", record.szDoMains);
    CopyRuleText(element.get(), "UnCodes", record.szUnCodes);
    AddRecord(record);
  }
}

void CHQRightCtrl::AddRecord(const RightRecord& record) {
  const std::string key = KeyText(record.szRight, record.nTarget);
  // The first record for a right and target wins, and a later duplicate is dropped together with
  // its markets and domains.
  if (m_mapRightRecord.count(key)) return;
  auto stored = std::make_unique<RightRecord>(record);
  // The map owns the record and the tables keep bare pointers to it. The pointer survives the move
  // into the map, but a record must not be erased while a table still refers to it.
  const RightRecord* pRecord = stored.get();
  m_mapRightRecord.emplace(key, std::move(stored));
  const bool bTableTarget = record.nTarget >= 0 && record.nTarget < kTargets;
  std::vector<std::string> pieces;
  SplitStrToArray(record.szSetCodes, ",", pieces);
  for (const std::string& piece : pieces) {
    const int nMarket = std::atoi(piece.c_str());
    // A market or target outside the table is skipped. When two different records name the same
    // market for one target, the later one takes the slot; domains behave alike.
    if (bTableTarget && nMarket >= 0 && nMarket < kMarkets)
      m_pSetCodeRight[static_cast<size_t>(record.nTarget)][static_cast<size_t>(nMarket)] = pRecord;
  }
  SplitStrToArray(record.szDoMains, ",", pieces);
  for (const std::string& domain : pieces) m_mapDomainRight[KeyText(domain, record.nTarget)] = pRecord;
}

int CHQRightCtrl::SetOptV(LPCSTR lpszKey, va_list args) {
  if (!lpszKey || std::strcmp(lpszKey, "SetHQRight") != 0) return CDataServiceBase::SetOptV(lpszKey, args);
  const int nRight = va_arg(args, int);
  // The rights change while requests may be under way on other threads, so Judge must not see a
  // half-written text. The number is stored as decimal text because Judge compares rights as text.
  std::lock_guard<std::mutex> lock(m_csTargets);
  std::snprintf(m_TargetRight[3].szRight, sizeof m_TargetRight[3].szRight, "%d", nRight);
  m_TargetRight[3].bConfigured = true;
  std::snprintf(m_TargetRight[4].szRight, sizeof m_TargetRight[4].szRight, "%d", nRight);
  return 0;
}

int CHQRightCtrl::OnRecvAfter(ISession* pISession, SESSIONEVENT*) {
  RightSessionHold hold(pISession);
  return 0;
}

int CHQRightCtrl::OnSessionLoginSuccess(ISession* pISession) {
  RightSessionHold hold(pISession);
  return 0;
}

int CHQRightCtrl::OnSendBefore(ISession* pISession, SESSIONEVENT* pEvent) { return CheckRight(pISession, pEvent); }

// Finds the rule for a request from the raw body. Short means the body ends before a needed field
// and leads to refusal; Unchecked means the request number is not covered and lets it pass. The
// caller holds m_csTargets and has checked that nTarget is within range.
CHQRightCtrl::Reading CHQRightCtrl::ReadRequest(int nReqNo, int nTarget, const std::string& body, Request& request) {
  const bool bConfigured = m_TargetRight[static_cast<size_t>(nTarget)].bConfigured;
  if (nReqNo == 4652) {
    if (body.size() < 4) return Reading::Short;
    // The domain number at offset 2 is turned back into text: 7 for target 0 looks up "7_0". The
    // entry in "DoMains" must therefore be written in the same plain decimal form, as "07" would
    // be stored under "07_0".
    request.key = KeyText(std::to_string(LittleShort(body, 2)), nTarget);
    const auto it = m_mapDomainRight.find(request.key);
    request.pRecord = it == m_mapDomainRight.end() ? nullptr : it->second;
    return Reading::Read;
  }
  int nMarket = 0;
  if (IsCodeRequest(nReqNo)) {
    if (body.size() < 4) return Reading::Short;
    nMarket = LittleShort(body, 2);
    request.code = CodeAt(body, 4);
  } else if (nReqNo == 4651) {
    if (body.size() < 24) return Reading::Short;
    // Market and code follow only when the number at offset 22 is 1. Otherwise the market stays 0
    // with an empty code, so the key is "_0" and the slot of market 0 is used.
    if (LittleShort(body, 22) == 1) {
      if (body.size() < 26) return Reading::Short;
      nMarket = LittleShort(body, 24);
      request.code = CodeAt(body, 26);
    }
  } else {
    return Reading::Unchecked;
  }
  request.key = KeyText(request.code, nMarket);
  // A target not configured, a market outside the table or an empty slot leaves the request
  // without a record, and Judge lets it pass.
  if (bConfigured && nMarket >= 0 && nMarket < kMarkets)
    request.pRecord = m_pSetCodeRight[static_cast<size_t>(nTarget)][static_cast<size_t>(nMarket)];
  return Reading::Read;
}

std::string CHQRightCtrl::Country() {
  if (!m_pCacheUserInfo) return {};
  char szCountry[32] = {};
  m_pCacheUserInfo->GetOpt("Country", szCountry, static_cast<int>(sizeof szCountry));
  return szCountry;
}

// Writes the error into the request's own job and passes that job to the session as an answer, so
// the sender learns of the refusal in the way it receives any answer.
void CHQRightCtrl::Refuse(ISession* pISession, qor::zediv::IJob* pIJob, const std::string& message) {
  pIJob->Set("ErrType", kRefusedType);
  pIJob->Set("ErrCode", kRefusedCode);
  pIJob->Set("ErrInfo", message.c_str());
  SESSIONEVENT event{qor::mobile::Event_JobAns, pISession, pIJob};
  if (pISession) pISession->RecvJob(&event, 0);
}

int CHQRightCtrl::CheckRight(ISession* pISession, SESSIONEVENT* pEvent) {
  RightSessionHold hold(pISession);
  qor::zediv::IJob* pIJob = pEvent ? pEvent->pIJob : nullptr;
  MLOG_MUST(pIJob != nullptr, "pEvent->pIJob != NULL");
  // Only redirect jobs are judged; everything else goes out unchanged.
  if (!pIJob || jobvalue::Text(pIJob, "ObjClsName", 64) != jobclass::kRedirect) return 0;
  int nTarget = 0;
  int nReqNo = 0;
  pIJob->Get("Target", &nTarget);
  pIJob->Get("ReqNo", &nReqNo);
  if (nTarget < 0 || nTarget >= kTargets) return 0;
  LPCVOID pBody = nullptr;
  int nBody = 0;
  pIJob->Get("Body", &pBody, &nBody);
  // A missing body becomes an empty text, which ReadRequest reports as Short for the request
  // numbers it knows.
  const std::string body =
      pBody && nBody > 0 ? std::string(static_cast<const char*>(pBody), static_cast<size_t>(nBody)) : std::string();
  std::string message;
  if (!Judge(nReqNo, nTarget, body, message)) return 0;
  // Judge has returned and its lock is free by now. RecvJob may set off further work that comes
  // back to this service, and m_csTargets is not recursive. The 1 then keeps the request from
  // being sent.
  Refuse(pISession, pIJob, message);
  return 1;
}

// Returns true for a refusal and fills message with its text. A short body is refused before any
// rule is looked at and raises no application notice.
bool CHQRightCtrl::Judge(int nReqNo, int nTarget, const std::string& body, std::string& message) {
  Request request;
  std::lock_guard<std::mutex> lock(m_csTargets);
  const Reading reading = ReadRequest(nReqNo, nTarget, body, request);
  if (reading == Reading::Short) {
    message = kShortBody;
    return true;
  }
  const RightRecord* pRecord = request.pRecord;
  if (reading == Reading::Unchecked || !pRecord) return false;
  TargetRecord& target = m_TargetRight[static_cast<size_t>(nTarget)];
  const std::string country = Country();
  // Looks for the target's right as text within the record's: "5" is found in "3,5". Relation 0
  // refuses when it is found, relation 1 when it is not, and with any other value only the region
  // decides.
  const bool bContained = std::strstr(pRecord->szRight, target.szRight) != nullptr;
  // The region counts only when both the rule's range and the user's country are known, and letter
  // case is ignored, so "cn" matches "CN".
  const bool bRegionWrong =
      pRecord->szRange[0] != '\0' && !country.empty() && strcasecmp(pRecord->szRange, country.c_str()) != 0;
  bool bRefused = bRegionWrong;
  if (target.nRelation == 0 && bContained) bRefused = true;
  if (target.nRelation == 1 && !bContained) bRefused = true;
  if (!bRefused) return false;
  if (pRecord->szUnCodes[0] != '\0' && std::strstr(pRecord->szUnCodes, request.code.c_str())) return false;
  // A tip "T" for code 600000 on market 1 gives "T[600000_1]"; with a wrong region the region text
  // stands between them after a colon.
  message = std::string(pRecord->szTipInfo) + (bRegionWrong ? std::string(":") + kRegionError : std::string()) + "[" +
      request.key + "]";
  // The application is told once per target, while each refused request still gets its own answer.
  // The flag is set even when no application object is there to take the notice.
  if (!target.bNotified) {
    // Posting only: the notice never waits, so it may go out under the lock.
    qor::mobile::IAppInfo* pIInfo = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
    if (pIInfo) pIInfo->NotifyMessage(kNoticeCode, message.c_str());
    target.bNotified = true;
  }
  return true;
}
