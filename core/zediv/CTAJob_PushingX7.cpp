/*
 * Turns a pushed packet into a finished job whose values are read by name. OnAnswer checks and
 * unpacks the answer, copies option and body into the job and completes it; OnCompletionFilter
 * runs the parser over the job's own body, and _set and _get ask that parser before the job base.
 * The route, roam and chain classes differ in the parser their constructor installs; with no
 * parser, options go straight to the base and nothing is decoded.
 */
#include "zediv/CTAJob_PushingX7.h"

#include "zediv/CPushParse_X7.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CZedivLog.h"

namespace qor::zediv {

const CRTClass CTAJob_PushingX7::classRT = {"CTAJob_PushingX7", sizeof(CTAJob_PushingX7),
                                            &RTConstruct<CTAJob_PushingX7>, &CTAJob_Pushing::classRT};
const CRTClass CTAJob_PushingX7ByRoute::classRT = {"CTAJob_PushingX7ByRoute", sizeof(CTAJob_PushingX7ByRoute),
                                                   &RTConstruct<CTAJob_PushingX7ByRoute>, &CTAJob_PushingX7::classRT};
const CRTClass CTAJob_PushingX7ByRoam::classRT = {"CTAJob_PushingX7ByRoam", sizeof(CTAJob_PushingX7ByRoam),
                                                  &RTConstruct<CTAJob_PushingX7ByRoam>, &CTAJob_PushingX7::classRT};
const CRTClass CTAJob_PushingX7ByChain::classRT = {"CTAJob_PushingX7ByChain", sizeof(CTAJob_PushingX7ByChain),
                                                   &RTConstruct<CTAJob_PushingX7ByChain>, &CTAJob_PushingX7::classRT};

CTAJob_PushingX7::CTAJob_PushingX7() { ZedivLogPrintf(5, "CTAJob_PushingX7(),0x%p", static_cast<void*>(this)); }

CTAJob_PushingX7::~CTAJob_PushingX7() { ZedivLogPrintf(5, "~CTAJob_PushingX7(),0x%p", static_cast<void*>(this)); }

int CTAJob_PushingX7::_set(LPCSTR lpszName, va_list args) {
  if (m_pParser != nullptr && lpszName != nullptr) {
    // The parser reads its own copy: a name it does not know leaves args for the base.
    va_list copy;
    va_copy(copy, args);
    const bool bKnown = m_pParser->GetValue(lpszName, copy);
    va_end(copy);
    if (bKnown) return 0;
  }
  return CTAJob_Pushing::_set(lpszName, args);
}

int CTAJob_PushingX7::_get(LPCSTR lpszName, va_list args) {
  if (m_pParser != nullptr && lpszName != nullptr) {
    va_list copy;
    // A va_list handed to a function that reads it can't be read again by the caller, so the base
    // below needs args untouched by the parser's attempt.
    va_copy(copy, args);
    const bool bKnown = m_pParser->_get(lpszName, copy);
    va_end(copy);
    if (bKnown) return 0;
  }
  return CTAJob_Pushing::_get(lpszName, args);
}

// A job without a client or identity keeps the context's default client type, so decoding still
// goes ahead.
PushParseContext CTAJob_PushingX7::MakeParseContext() const {
  PushParseContext context;
  const CTAClient* pClient = GetTaClient();
  if (pClient != nullptr && pClient->GetIdentity() != nullptr)
    context.clientType = pClient->GetIdentity()->GetClientType();
  return context;
}

void CTAJob_PushingX7::OnCompletionFilter() {
  if (m_pParser == nullptr || m_pParser->GetPushType() == CPushParse::kStopDecoding) return;
  if (GetBody() == nullptr || GetBodyLength() <= 0) return;
  // Bound right before decoding, so the parser sees the client type as it is at completion, not as
  // it was when the job was made.
  m_pParser->Bind(MakeParseContext());
  m_pParser->Decode(GetBody(), static_cast<DWORD>(GetBodyLength()));
}

void CTAJob_PushingX7::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // Paired with DelRefCaller at the end; a return added between the two would leave the peer's
  // caller reference held.
  pPeer->AddRefCaller();
  SKEP_MSG* pAnswer = pTrans->m_pAnsMsg;
  int nType = 0;
  int nCode = 0;
  char text[kErrorTextSize] = {};
  // Unpacking is tried only after a good transaction status; the check that fails supplies the
  // type, code and text delivered in the else branch.
  if (CheckTransactionStatus(pTrans, &nType, &nCode, text, sizeof(text)) &&
      UnpackAndCheckAnswer(pTrans, pPeer, pAnswer, &nType, &nCode, text, sizeof(text))) {
    const BYTE* pOption = nullptr;
    const BYTE* pBody = nullptr;
    int nOption = 0;
    int nBody = 0;
    if (pAnswer != nullptr) pPeer->GetAnswerParts(pAnswer, &pOption, &nOption, &pBody, &nBody);
    // Copies: the answer message goes back to the model, the parser's values point into the body.
    SetOption(pOption, nOption);
    SetBody(pBody, nBody);
    // Comes last because completion leads to decoding, which reads the body stored just above.
    CompleteWithResult(0, 0, "%s", "");
  } else {
    // The text is passed through "%s", so a percent sign in it is not taken for a format.
    CompleteWithResult(static_cast<DWORD>(nType), static_cast<DWORD>(nCode), "%s", text);
  }
  pPeer->DelRefCaller();
}

// The parser is installed at construction, so it is there before the first option is set on the
// job.
CTAJob_PushingX7ByRoute::CTAJob_PushingX7ByRoute() {
  SetParser(std::make_unique<CPushParse_X7Route>());
  ZedivLogPrintf(5, "CTAJob_PushingX7ByRoute(),0x%p", static_cast<void*>(this));
}

CTAJob_PushingX7ByRoute::~CTAJob_PushingX7ByRoute() {
  ZedivLogPrintf(5, "~CTAJob_PushingX7ByRoute(),0x%p", static_cast<void*>(this));
}

CTAJob_PushingX7ByRoam::CTAJob_PushingX7ByRoam() {
  SetParser(std::make_unique<CPushParse_X7Roam>());
  ZedivLogPrintf(5, "CTAJob_PushingX7ByRoam()");
}

CTAJob_PushingX7ByRoam::~CTAJob_PushingX7ByRoam() { ZedivLogPrintf(5, "~CTAJob_PushingX7ByRoam()"); }

CTAJob_PushingX7ByChain::CTAJob_PushingX7ByChain() {
  SetParser(std::make_unique<CPushParse_X7Chain>());
  ZedivLogPrintf(5, "CTAJob_PushingX7ByChain(),0x%p", static_cast<void*>(this));
}

CTAJob_PushingX7ByChain::~CTAJob_PushingX7ByChain() {
  ZedivLogPrintf(5, "~CTAJob_PushingX7ByChain(),0x%p", static_cast<void*>(this));
}

}  // namespace qor::zediv
