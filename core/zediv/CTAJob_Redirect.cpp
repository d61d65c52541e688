/*
 * Builds and sends one relay frame from a few options and the body set on the job. The options
 * only fill members; BuildRequest turns them into the command and option length, opens a request
 * on the job's peer, writes the option bytes and body straight into it and sends it. Answers and
 * option names not known here are left to the base class.
 */
#include "zediv/CTAJob_Redirect.h"

#include "zediv/CTAFamily.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CTARequest.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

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

// Values are read as int because smaller integers are promoted to int when passed through varargs.
// Each is then cut to its field, so a ReqNo of 65537 is stored as 1.
int CTAJob_Redirect::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "ReqNo")) {
    m_wReqNo = static_cast<WORD>(va_arg(args, int));
  } else if (opt::Is(lpszName, "Target")) {
    m_bTarget = static_cast<BYTE>(va_arg(args, int));
  } else if (opt::Is(lpszName, "UseBridge")) {
    m_bUseBridge = va_arg(args, int) != 0;
  } else if (opt::Is(lpszName, "NoTouch")) {
    m_bNoTouch = va_arg(args, int) != 0;
  } else {
    return CTABinaryJob::_set(lpszName, args);
  }
  return 0;
}

int CTAJob_Redirect::_get(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "ReqNo") || opt::Is(lpszName, "Target") || opt::Is(lpszName, "UseBridge")) {
    int* pn = va_arg(args, int*);
    // One pointer serves all three names, so it is taken from args once; a null one writes nothing
    // and still returns 0.
    if (pn == nullptr) return 0;
    if (opt::Is(lpszName, "ReqNo")) *pn = m_wReqNo;
    if (opt::Is(lpszName, "Target")) *pn = m_bTarget;
    if (opt::Is(lpszName, "UseBridge")) *pn = m_bUseBridge ? 1 : 0;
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
  // A missing peer or an oversized body never reaches Open and ends in the same error as a failed
  // Open. The bridge byte lowers the largest body by one.
  const std::optional<CTARequest> request =
      bFits ? CTARequest::Open(pPeer, nCommand, nOption, nBody, 0) : std::optional<CTARequest>();
  if (!request) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  BYTE* pOption = request->pOption;
  // Low byte first whatever the host's byte order: 0x1234 goes out as 34 12.
  pOption[0] = static_cast<BYTE>(m_wReqNo & 0xFF);
  pOption[1] = static_cast<BYTE>(m_wReqNo >> 8);
  pOption[2] = m_bTarget;
  if (m_bUseBridge) pOption[3] = 1;
  if (nBody > 0) std::memcpy(request->pBody, GetBody(), static_cast<size_t>(nBody));
  SendTransaction(request->pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(request->pTrans);
}

}  // namespace qor::zediv
