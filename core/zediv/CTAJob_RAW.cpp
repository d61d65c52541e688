/*
 * Sends a command number, option and body of the caller's as one request and joins the answer's
 * fragments into one body. BuildRequest checks the sizes, copies both blocks into the request and
 * sends it. OnAnswer lets the base judge a batch first and then hands it to TakeFragments, which
 * appends to m_answer and points the job's option and body at storage the job owns. That storage
 * carries over from batch to batch, so one answer may take several OnAnswer calls.
 */
#include "zediv/CTAJob_RAW.h"

#include "zediv/CTAClient.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/CTARequest.h"
#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"

#include <algorithm>
#include <cstring>

namespace qor::zediv {

namespace {

// The header counts against the frame limit; a family other than binary is measured with the Inet
// header.
int RequestHeaderOf(int nFamily) {
  return nFamily == CTAFamily::kBinary ? CTAFamily::kBinaryRequestHeader : CTAFamily::kInetHeader;
}

}  // namespace

const CRTClass CTAJob_RAW::classRT = {"CTAJob_RAW", sizeof(CTAJob_RAW), &RTConstruct<CTAJob_RAW>,
                                      &CTABinaryJob::classRT};

CTAJob_RAW::CTAJob_RAW() {
  ZedivLogPrintf(5, "CTAJob_RAW(),0x%p", static_cast<void*>(this));
  Set("Composite", "Y");
  Set("NoEncrypt", "Y");
}

CTAJob_RAW::~CTAJob_RAW() { ZedivLogPrintf(5, "~CTAJob_RAW(),0x%p", static_cast<void*>(this)); }

int CTAJob_RAW::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "CmdNo")) {
    // Read as int because small integers are promoted in variadic calls, then cut to 16 bits:
    // 65537 is stored as 1.
    m_wProtolNO = static_cast<WORD>(va_arg(args, int));
    return 0;
  }
  if (opt::Is(lpszName, "FragList")) {
    m_answer.SetRecording(va_arg(args, int) != 0);
    return 0;
  }
  return CTABinaryJob::_set(lpszName, args);
}

int CTAJob_RAW::_get(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "CmdNo") || opt::Is(lpszName, "FragCount")) {
    int* pn = va_arg(args, int*);
    if (pn != nullptr) *pn = opt::Is(lpszName, "CmdNo") ? m_wProtolNO : m_answer.FragCount();
    return 0;
  }
  if (opt::Is(lpszName, "FragDataLen")) {
    // Taken in a statement of its own: two va_arg reads inside one argument list would have no
    // fixed order.
    const int nIndex = va_arg(args, int);
    m_answer.FragDataLen(nIndex, va_arg(args, int*));
    return 0;
  }
  if (opt::Is(lpszName, "LastCmdNo")) {
    WORD* pw = va_arg(args, WORD*);
    // Writes a WORD, while "CmdNo" writes a whole int; the caller's variable must have the
    // matching size.
    if (pw != nullptr) *pw = GetLastCmdNo();
    return 0;
  }
  return CTABinaryJob::_get(lpszName, args);
}

void CTAJob_RAW::BuildRequest() {
  ZedivLogPrintf(3, "ProtolNO = %u", static_cast<unsigned>(m_wProtolNO));
  CTAPeerBase* pPeer = GetTaPeer();
  const int nOption = GetOptionLength();
  const int nBody = GetBodyLength();
  if (nOption > kMaxOption) {
    CompleteWithEngineError(kOptionTooLarge, joberr::kTextOptionsTooLarge);
    return;
  }
  // The null test stands first because the header size needs the peer's family. The room is found
  // by subtracting from the frame limit, so a huge nBody cannot overflow a sum.
  if (pPeer == nullptr || nBody > kMaxFrame - RequestHeaderOf(pPeer->GetFamily()) - nOption) {
    CompleteWithEngineError(kBodyTooLarge, joberr::kTextParamsTooLarge);
    return;
  }
  CTAClient* pClient = GetTaClient();
  // A job with no client or identity gets wish 0 and is still sent.
  const int nWish = IsNoEncrypt() || pClient == nullptr || pClient->GetIdentity() == nullptr
      ? 0
      : pClient->GetIdentity()->GetEncryptLv();
  const std::optional<CTARequest> request = CTARequest::Open(pPeer, m_wProtolNO, nOption, nBody, nWish);
  if (!request) {
    CompleteWithEngineError(kNoMemory, joberr::kTextNoMemory);
    return;
  }
  if (nOption > 0) std::memcpy(request->pOption, GetOption(), static_cast<size_t>(nOption));
  ZedivLogPrintf(5, "write option len = %u", static_cast<unsigned>(nOption));
  if (nBody > 0) std::memcpy(request->pBody, GetBody(), static_cast<size_t>(nBody));
  SendTransaction(request->pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(request->pTrans);
}

void CTAJob_RAW::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  // An error or a completion in the base ends the work here, so nothing is added to a job its
  // receiver may already be reading.
  if (GetErrorType() != 0 || GetCompletionCount() != 0) return;
  TakeFragments(pPeer);
}

void CTAJob_RAW::TakeFragments(CTAPeerBase* pPeer) {
  // The flag is raised after the first batch even when that batch had no option, so a later batch
  // can neither replace the option nor supply one.
  if (!m_bOptionTaken && GetOptionLength() > 0) {
    m_answerOption.assign(GetOption(), GetOption() + GetOptionLength());
  }
  m_bOptionTaken = true;
  for (SKEP_MSG* pMsg = GetFragmentChain(); pMsg != nullptr; pMsg = pMsg->m_pNext) {
    CTARawAnswer::Fragment fragment;
    // The smaller of length and capacity bounds the read: a length of 500 on a 300-byte buffer
    // gives a frame of 300.
    const std::span<const uint8_t> frame(pMsg->m_pBuf, std::min(pMsg->m_dwLength, pMsg->m_dwCapacity));
    if (!CTARawAnswer::ReadFragment(pPeer->GetFamily(), frame, fragment)) {
      CompleteWithEngineError(kUnpackFailed, joberr::kTextUnpackFailed);
      // Leaves the loop rather than the method, so the chain is still freed and the views below
      // are still set.
      break;
    }
    SetFragNo(fragment.nMark);
    ZedivLogPrintf(5, "\tCTAJob_RAW<0x%p>:\tRecv Fragment=%d, Data Size=%u", static_cast<void*>(this), fragment.nMark,
                   static_cast<unsigned>(fragment.body.size()));
    m_answer.Add(fragment.body);
    // Adding a fragment may move the body's storage, so the view is renewed before the callback,
    // which can then read everything received so far.
    ViewBody(m_answer.Body().data(), static_cast<int>(m_answer.Body().size()));
    if (FragmentNotify pNotify = GetFragmentNotify(); pNotify != nullptr) pNotify(GetFragmentNotifyUser(), ToIJob());
    // A mark of 100 or more ends the answer; messages behind it in the chain are not read.
    if (fragment.nMark >= 100) break;
  }
  // The next batch starts a chain of its own; what the caller reads lives in the job.
  FreeFragments();
  ViewOption(m_answerOption.data(), static_cast<int>(m_answerOption.size()));
  ViewBody(m_answer.Body().data(), static_cast<int>(m_answer.Body().size()));
}

}  // namespace qor::zediv
