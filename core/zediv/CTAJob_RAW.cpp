#include "zediv/CTAJob_RAW.h"

#include "zediv/CTAClient.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeer.h"
#include "zediv/CZedivLog.h"

#include <algorithm>
#include <cstring>

namespace qor::zediv {

namespace {

constexpr char kTextNoMemory[] = "\xca\xc2\xce\xf1\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3\xa1\xa3";  // 事务内存不足。
constexpr char kTextBodyTooLarge[] = "\xb2\xce\xca\xfd\xcc\xab\xb4\xf3\xa1\xa3";  // 参数太大。
constexpr char kTextUnpackFailed[] = "\xca\xfd\xbe\xdd\xbd\xe2\xb0\xfc\xb4\xed\xce\xf3\xa1\xa3";  // 数据解包错误。
constexpr char kTextOptionTooLarge[] = "\xd1\xa1\xcf\xee\xb2\xce\xca\xfd\xcc\xab\xb4\xf3\xa1\xa3";  // 选项参数太大。

bool Is(LPCSTR a, LPCSTR b) { return a != nullptr && std::strcmp(a, b) == 0; }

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
  if (Is(lpszName, "CmdNo")) {
    m_wProtolNO = static_cast<WORD>(va_arg(args, int));
    return 0;
  }
  if (Is(lpszName, "FragList")) {
    m_answer.SetRecording(va_arg(args, int) != 0);
    return 0;
  }
  return CTABinaryJob::_set(lpszName, args);
}

int CTAJob_RAW::_get(LPCSTR lpszName, va_list args) {
  if (Is(lpszName, "CmdNo") || Is(lpszName, "FragCount")) {
    int* pn = va_arg(args, int*);
    if (pn != nullptr) *pn = Is(lpszName, "CmdNo") ? m_wProtolNO : m_answer.FragCount();
    return 0;
  }
  if (Is(lpszName, "FragDataLen")) {
    const int nIndex = va_arg(args, int);
    m_answer.FragDataLen(nIndex, va_arg(args, int*));
    return 0;
  }
  if (Is(lpszName, "LastCmdNo")) {
    WORD* pw = va_arg(args, WORD*);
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
    CompleteWithEngineError(kOptionTooLarge, kTextOptionTooLarge);
    return;
  }
  if (pPeer == nullptr || nBody > kMaxFrame - RequestHeaderOf(pPeer->GetFamily()) - nOption) {
    CompleteWithEngineError(kBodyTooLarge, kTextBodyTooLarge);
    return;
  }
  CTAClient* pClient = GetTaClient();
  const int nWish = IsNoEncrypt() || pClient == nullptr || pClient->GetIdentity() == nullptr
      ? 0
      : pClient->GetIdentity()->GetEncryptLv();
  auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer);
  SKEP_TRANSACTION* pTrans = pTaPeer != nullptr ? pTaPeer->NewRequestEx(m_wProtolNO, nOption, nBody, 0, nWish)
                                                : pPeer->NewRequest(m_wProtolNO, nOption, nBody, 0);
  BYTE* pOption = nullptr;
  BYTE* pBodyRoom = nullptr;
  if (pTrans != nullptr && !pPeer->GetRequestParts(pTrans, &pOption, &pBodyRoom, nullptr)) {
    GetModel()->ReleaseTransaction(pTrans);
    pTrans = nullptr;
  }
  if (pTrans == nullptr) {
    CompleteWithEngineError(kNoMemory, kTextNoMemory);
    return;
  }
  if (nOption > 0) std::memcpy(pOption, GetOption(), static_cast<size_t>(nOption));
  ZedivLogPrintf(5, "write option len = %u", static_cast<unsigned>(nOption));
  if (nBody > 0) std::memcpy(pBodyRoom, GetBody(), static_cast<size_t>(nBody));
  SendTransaction(pTrans, pPeer, 0);
  GetModel()->ReleaseTransaction(pTrans);
}

void CTAJob_RAW::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTABinaryJob::OnAnswer(pPeer, pTrans);
  if (GetErrorType() != 0 || GetCompletionCount() != 0) return;
  TakeFragments(pPeer);
}

void CTAJob_RAW::TakeFragments(CTAPeerBase* pPeer) {
  if (!m_bOptionTaken && GetOptionLength() > 0) {
    m_answerOption.assign(GetOption(), GetOption() + GetOptionLength());
  }
  m_bOptionTaken = true;
  for (SKEP_MSG* pMsg = GetFragmentChain(); pMsg != nullptr; pMsg = pMsg->m_pNext) {
    CTARawAnswer::Fragment fragment;
    const std::span<const uint8_t> frame(pMsg->m_pBuf, std::min(pMsg->m_dwLength, pMsg->m_dwCapacity));
    if (!CTARawAnswer::ReadFragment(pPeer->GetFamily(), frame, fragment)) {
      CompleteWithEngineError(kUnpackFailed, kTextUnpackFailed);
      break;
    }
    SetFragNo(fragment.nMark);
    ZedivLogPrintf(5, "\tCTAJob_RAW<0x%p>:\tRecv Fragment=%d, Data Size=%u", static_cast<void*>(this), fragment.nMark,
                   static_cast<unsigned>(fragment.body.size()));
    m_answer.Add(fragment.body);
    ViewBody(m_answer.Body().data(), static_cast<int>(m_answer.Body().size()));
    if (FragmentNotify pNotify = GetFragmentNotify(); pNotify != nullptr) pNotify(GetFragmentNotifyUser(), ToIJob());
    if (fragment.nMark >= 100) break;
  }
  // The next batch starts a chain of its own; what the caller reads lives in the job.
  FreeFragments();
  ViewOption(m_answerOption.data(), static_cast<int>(m_answerOption.size()));
  ViewBody(m_answer.Body().data(), static_cast<int>(m_answer.Body().size()));
}

}  // namespace qor::zediv
