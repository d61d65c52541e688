/*
 * Sends a body under a call name with a JSON option part and joins the answer's fragments. The
 * name selects a route, and the route's cluster is the key under which relation info is looked up
 * when the name is set and stored when an answer brings some. Routes and client therefore have to
 * be in place before SetName, or it adds no relation member. The fragment count and the joined
 * text last from one OnAnswer call to the next and are reset by BuildRequest.
 */
#include "zediv/CTAJob_InetTQL.h"

#include "docs/CJson.h"
#include "net/CSkepCliModel.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAOptionRoutes.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/NamedQueryCodec.h"
#include "zediv/OptionText.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

constexpr int kRelationSize = 1024;
constexpr DWORD kCodeBodyTooLarge = 10019;

// Both ends are included: -7431, -7430 and -7429 match, while -7432 and -7428 do not.
bool DropsRelation(int nCode) { return nCode >= -7431 && nCode <= -7429; }

}  // namespace

const CRTClass CTAJob_InetTQL::classRT = {"CTAJob_InetTQL", sizeof(CTAJob_InetTQL), &RTConstruct<CTAJob_InetTQL>,
                                          &CTABinaryJob::classRT};
const CRTClass CTAJob_InetTJS::classRT = {"CTAJob_InetTJS", sizeof(CTAJob_InetTJS), &RTConstruct<CTAJob_InetTJS>,
                                          &CTAJob_InetTQL::classRT};
const CRTClass CTAJob_IX::classRT = {"CTAJob_IX", sizeof(CTAJob_IX), &RTConstruct<CTAJob_IX>, &CTAJob_InetTQL::classRT};

CTAJob_InetTQL::CTAJob_InetTQL() {
  ZedivLogPrintf(5, "CTAJob_InetTQL(),0x%p", static_cast<void*>(this));
  Set("Composite", "Y");
}

CTAJob_InetTQL::~CTAJob_InetTQL() {
  ZedivLogPrintf(5, "~CTAJob_InetTQL(),0x%p", static_cast<void*>(this));
  CJsonVariant::SafeRelease(m_pOptionRIJS);
}

std::string CTAJob_InetTQL::GetDescription() const {
  char szText[320];
  // A long name is cut to fit the buffer, terminator included.
  std::snprintf(szText, sizeof(szText), "ReqNO=%u,Name=%s", static_cast<unsigned>(kCommand), m_strName.c_str());
  return szText;
}

const CTAOptionRoute* CTAJob_InetTQL::Route() const {
  const CTAOptionRoute* pRoute = m_pRoutes != nullptr ? m_pRoutes->Match(m_strName.c_str()) : nullptr;
  // A match without a cluster counts as no route, because relation info is kept by cluster.
  return pRoute != nullptr && !pRoute->Cluster.empty() ? pRoute : nullptr;
}

void CTAJob_InetTQL::SetMember(LPCSTR lpszKey, LPCSTR lpszValue) {
  // Created with the first member; until then the pointer stays null and OptionText returns an
  // empty text.
  if (m_pOptionRIJS == nullptr) m_pOptionRIJS = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  CJsonVariant* pValue = CJsonVariant::NewString(lpszValue != nullptr ? lpszValue : "");
  CJsonVariant::SetItem(m_pOptionRIJS, lpszKey, pValue);
  CJsonVariant::Release(pValue);
}

void CTAJob_InetTQL::SetName(LPCSTR lpszName) {
  m_strName = lpszName != nullptr ? lpszName : "";
  const CTAOptionRoute* pRoute = Route();
  CTAClient* pClient = GetTaClient();
  if (pRoute == nullptr || pClient == nullptr) return;
  char szRelation[kRelationSize] = {};
  // An empty stored text counts as none. OnAnswer stores "" to drop a relation, so the next call
  // set up for that cluster asks for a new one through "RIR".
  if (pClient->LookupRelationInfo(pRoute->Cluster, szRelation, sizeof(szRelation), pRoute->ExpireTime) &&
      szRelation[0] != '\0') {
    SetMember("RI", szRelation);
  } else {
    SetMember("RIR", "1");
  }
}

// Arguments are taken from the list only after a name has matched, so the base class receives it
// unread for other names.
int CTAJob_InetTQL::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "Name")) {
    SetName(va_arg(args, LPCSTR));
    return 0;
  }
  if (opt::Is(lpszName, "OptionRIJS")) {
    LPCSTR lpszKey = va_arg(args, LPCSTR);
    LPCSTR lpszValue = va_arg(args, LPCSTR);
    if (lpszKey != nullptr && lpszKey[0] != '\0') {
      SetMember(lpszKey, lpszValue);
    } else if (lpszValue != nullptr) {
      // The old object is released only after the new text has parsed. Text that does not parse
      // leaves the present members in place, and the call still returns 0.
      CJsonVariant* pParsed = CJson::ParseText(lpszValue, namedquery::kCodePage, namedquery::kCodePage);
      if (pParsed != nullptr) {
        CJsonVariant::SafeRelease(m_pOptionRIJS);
        m_pOptionRIJS = pParsed;
      }
    }
    return 0;
  }
  return CTABinaryJob::_set(lpszName, args);
}

std::string CTAJob_InetTQL::OptionText() const {
  // An object without members gives an empty text, not "{}".
  if (m_pOptionRIJS == nullptr || CJsonVariant::GetCount(m_pOptionRIJS) == 0) return {};
  TClibStr text;
  CJsonVariant::Render(m_pOptionRIJS, TRUE, text);
  return static_cast<LPCSTR>(text);
}

int CTAJob_InetTQL::_get(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "Name")) {
    CopyText(m_strName.c_str(), args);
    return 0;
  }
  if (opt::Is(lpszName, "OptionRIJS")) {
    // Key, buffer and size are read in the order the caller passed them, whether one member or the
    // whole object is wanted. A member that does not exist yields an empty text.
    LPCSTR lpszKey = va_arg(args, LPCSTR);
    LPSTR lpBuffer = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    std::string text;
    if (lpszKey != nullptr && lpszKey[0] != '\0') {
      CJsonVariant* pMember = CJsonVariant::GetItem(m_pOptionRIJS, lpszKey);
      if (pMember != nullptr) text = static_cast<LPCSTR>(CJsonVariant::AsStr(pMember, TRUE));
      CJsonVariant::Release(pMember);
    } else {
      text = OptionText();
    }
    CopyOptionText(text.c_str(), lpBuffer, nSize);
    return 0;
  }
  return CTABinaryJob::_get(lpszName, args);
}

void CTAJob_InetTQL::BuildRequest() {
  ZedivLogPrintf(5, "CTAJob_InetTQL name=%s", m_strName.c_str());
  // No value means that name and options do not fit; the job then ends before a transaction
  // exists.
  const auto option = namedquery::BuildOptionPart(m_strName, OptionText());
  if (!option) {
    CompleteWithEngineError(namedquery::kCodeOptionTooLarge, joberr::kTextParamsTooLarge);
    return;
  }
  CTAPeerBase* pPeer = GetTaPeer();
  CTAClient* pClient = GetTaClient();
  const int nOption = static_cast<int>(option->size());
  // The body must leave room in the frame's 16-bit length for header and option part.
  const int nRoom = kMaxBody - CTAFamily::kInetHeader - nOption;
  // A body of exactly nRoom bytes is refused as well: if header and option part took 135 bytes
  // together, nRoom would be 65400 and the longest body 65399. If the option part uses up the
  // room, nRoom is zero or less and even an empty body is refused.
  if (GetBodyLength() >= nRoom) {
    CompleteWithEngineError(kCodeBodyTooLarge, joberr::kTextOptionsTooLarge);
    return;
  }
  const int nWish =
      pClient != nullptr && pClient->GetIdentity() != nullptr ? pClient->GetIdentity()->GetEncryptLv() : 0;
  auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer);
  // A CTAPeer takes the identity's encryption level with the request; another kind of peer gets a
  // request without it. Having no peer gives null and ends in the same error as a failed
  // allocation.
  SKEP_TRANSACTION* pTrans = pTaPeer != nullptr
      ? pTaPeer->NewRequestEx(kCommand, nOption, GetBodyLength(), 0, nWish)
      : (pPeer != nullptr ? pPeer->NewRequest(kCommand, nOption, GetBodyLength(), 0) : nullptr);
  if (pTrans == nullptr) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  BYTE* pOption = nullptr;
  BYTE* pBody = nullptr;
  pPeer->GetRequestParts(pTrans, &pOption, &pBody, nullptr);
  std::memcpy(pOption, option->data(), option->size());
  if (GetBodyLength() > 0) std::memcpy(pBody, GetBody(), static_cast<size_t>(GetBodyLength()));
  // Reset before sending, because the answer may be handled before SendTransaction returns, and a
  // repeated run must not append to the earlier text.
  m_nFragmentsSeen = 0;
  m_joined.clear();
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
}

void CTAJob_InetTQL::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // The base has to run first: the error code and type tested below are read after it has handled
  // the transaction.
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  const CTAOptionRoute* pRoute = Route();
  CTAClient* pClient = GetTaClient();
  // Tested ahead of the error return below, so an answer that reports an error still drops the
  // relation.
  if (DropsRelation(static_cast<int>(GetErrorCode())) && pRoute != nullptr && pClient != nullptr)
    pClient->StoreRelationInfo(pRoute->Cluster, "");
  if (GetErrorType() != 0) return;
  SKEP_MSG* pMsg = GetFragmentChain();
  // Skips the fragments handled by earlier calls: with 2 seen in a chain of 4, work resumes at the
  // third.
  for (int i = 0; i < m_nFragmentsSeen && pMsg != nullptr; ++i) pMsg = pMsg->m_pNext;
  // Stopping at the first incomplete fragment keeps the joined text in chain order without gaps; a
  // later call resumes there.
  for (; pMsg != nullptr && pMsg->m_bComplete; pMsg = pMsg->m_pNext) {
    // Counted before its parts are read, so a fragment whose parts cannot be read is passed over
    // once and not tried again.
    ++m_nFragmentsSeen;
    const BYTE* pOption = nullptr;
    const BYTE* pBody = nullptr;
    int nOption = 0;
    int nBody = 0;
    if (!pPeer->GetAnswerParts(pMsg, &pOption, &nOption, &pBody, &nBody)) continue;
    if (nOption > 0 && pRoute != nullptr && pClient != nullptr) {
      if (const auto relation = namedquery::ReadRelationInfo({pOption, static_cast<size_t>(nOption)}))
        pClient->StoreRelationInfo(pRoute->Cluster, *relation);
    }
    CTAAnswerIds ids;
    pPeer->ReadAnswerIds(pMsg, ids);
    ZedivLogPrintf(5, "CTAJob_InetTQL<0x%p>:\tRecv Fragment=%d, Data Size=%u", static_cast<void*>(this),
                   ids.nFragmentNo, static_cast<unsigned>(nBody));
    // Set before the callback below, so a receiver that asks the job finds the number of the
    // fragment it is told about.
    SetFragNo(ids.nFragmentNo);
    if (nBody > 0) m_joined.append(reinterpret_cast<const char*>(pBody), static_cast<size_t>(nBody));
    if (GetFragmentNotify() != nullptr) GetFragmentNotify()(GetFragmentNotifyUser(), ToIJob());
  }
  // The body becomes everything joined so far, not just the fragments of this call.
  SetBody(m_joined.data(), static_cast<int>(m_joined.size()));
}

}  // namespace qor::zediv
