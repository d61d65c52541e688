#include "zediv/CTAJob_Redirect.h"

#include "zediv/CTAFamily.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

constexpr char kTextNoMemory[] = "\xca\xc2\xce\xf1\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3\xa1\xa3";  // 事务内存不足。

bool Is(LPCSTR a, LPCSTR b) { return a != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

const CRTClass CTAJob_Redirect::classRT = {"CTAJob_Redirect", sizeof(CTAJob_Redirect), &RTConstruct<CTAJob_Redirect>,
                                           &CTABinaryJob::classRT};

CTAJob_Redirect::CTAJob_Redirect() {
  ZedivLogPrintf(5, "CTAJob_Redirect(),0x%p", static_cast<void*>(this));
  Set("NoEncrypt", "Y");
}

CTAJob_Redirect::~CTAJob_Redirect() { ZedivLogPrintf(5, "~CTAJob_Redirect(),0x%p", static_cast<void*>(this)); }

std::string CTAJob_Redirect::GetDescription() const {
  char text[96];
  std::snprintf(text, sizeof(text), "ReqNO=%u,Target=%u,bUseBridge=%u", static_cast<unsigned>(m_wReqNo),
                static_cast<unsigned>(m_bTarget), m_bUseBridge ? 1U : 0U);
  return text;
}

int CTAJob_Redirect::_set(LPCSTR lpszName, va_list args) {
  if (Is(lpszName, "ReqNo")) {
    m_wReqNo = static_cast<WORD>(va_arg(args, int));
  } else if (Is(lpszName, "Target")) {
    m_bTarget = static_cast<BYTE>(va_arg(args, int));
  } else if (Is(lpszName, "UseBridge")) {
    m_bUseBridge = va_arg(args, int) != 0;
  } else if (Is(lpszName, "NoTouch")) {
    m_bNoTouch = va_arg(args, int) != 0;
  } else {
    return CTABinaryJob::_set(lpszName, args);
  }
  return 0;
}

int CTAJob_Redirect::_get(LPCSTR lpszName, va_list args) {
  if (Is(lpszName, "ReqNo") || Is(lpszName, "Target") || Is(lpszName, "UseBridge")) {
    int* pn = va_arg(args, int*);
    if (pn == nullptr) return 0;
    if (Is(lpszName, "ReqNo")) *pn = m_wReqNo;
    if (Is(lpszName, "Target")) *pn = m_bTarget;
    if (Is(lpszName, "UseBridge")) *pn = m_bUseBridge ? 1 : 0;
    return 0;
  }
  return CTABinaryJob::_get(lpszName, args);
}

void CTAJob_Redirect::BuildRequest() {
  const int nOption = m_bUseBridge ? 4 : 3;
  const int nCommand = m_bNoTouch ? kNoTouchCommand : kCommand;
  CTAPeerBase* pPeer = GetTaPeer();
  const int nBody = GetBodyLength();
  // The body room of a frame behind the header and the option part.
  const bool bFits = pPeer != nullptr && nBody <= kMaxFrame - CTAFamily::kInetHeader - nOption;
  SKEP_TRANSACTION* pTrans = bFits ? pPeer->NewRequest(nCommand, nOption, nBody, 0) : nullptr;
  BYTE* pOption = nullptr;
  BYTE* pBodyRoom = nullptr;
  if (pTrans != nullptr && (!pPeer->GetRequestParts(pTrans, &pOption, &pBodyRoom, nullptr) || pOption == nullptr)) {
    GetModel()->ReleaseTransaction(pTrans);
    pTrans = nullptr;
  }
  if (pTrans == nullptr) {
    CompleteWithEngineError(kNoMemory, kTextNoMemory);
    return;
  }
  pOption[0] = static_cast<BYTE>(m_wReqNo & 0xFF);
  pOption[1] = static_cast<BYTE>(m_wReqNo >> 8);
  pOption[2] = m_bTarget;
  if (m_bUseBridge) pOption[3] = 1;
  if (nBody > 0) std::memcpy(pBodyRoom, GetBody(), static_cast<size_t>(nBody));
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
}

}  // namespace qor::zediv
