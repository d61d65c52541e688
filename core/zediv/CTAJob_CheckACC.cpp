/*
 * Encodes account fields as the body of a named query and judges the answer. SetAccountInfo has to
 * run before the job does: it either stores the encoded record or marks the job refused, and
 * BuildRequest reads that mark to choose between failing locally and letting the base class send.
 */
#include "zediv/CTAJob_CheckACC.h"

#include "foundation/Secret.h"
#include "zediv/CZedivLog.h"
#include "zediv/NamedQueryCodec.h"
#include "zediv/OptionText.h"

namespace qor::zediv {

namespace {

constexpr DWORD kCodeAccRefused = 10018;
// 账户参数含有不允许的字符。
constexpr char kTextRefused[] =
    "\xd5\xcb\xbb\xa7\xb2\xce\xca\xfd\xba\xac\xd3\xd0\xb2\xbb\xd4\xca\xd0\xed\xb5\xc4\xd7\xd6\xb7\xfb\xa1\xa3";

}  // namespace

const CRTClass CTAJob_CheckACC::classRT = {"CTAJob_CheckACC", sizeof(CTAJob_CheckACC), &RTConstruct<CTAJob_CheckACC>,
                                           &CTAJob_InetTQL::classRT};

CTAJob_CheckACC::CTAJob_CheckACC() {
  ZedivLogPrintf(5, "CTAJob_CheckACC(),0x%p", static_cast<void*>(this));
  SetName("checkacc");
}

CTAJob_CheckACC::~CTAJob_CheckACC() { ZedivLogPrintf(5, "~CTAJob_CheckACC(),0x%p", static_cast<void*>(this)); }

bool CTAJob_CheckACC::SetAccountInfo(LPCSTR lpszBTYPE, LPCSTR lpszATYPE, LPCSTR lpszAID, LPCSTR lpszSID,
                                     LPCSTR lpszPSWD, LPCSTR lpszRYYB, LPCSTR lpszLYYB) {
  namedquery::AccountInfo info{opt::OrEmpty(lpszBTYPE), opt::OrEmpty(lpszATYPE), opt::OrEmpty(lpszAID),
                               opt::OrEmpty(lpszSID),   opt::OrEmpty(lpszPSWD),  opt::OrEmpty(lpszRYYB),
                               opt::OrEmpty(lpszLYYB)};
  // The password copy in info is wiped right after encoding and ahead of the refusal test, so both
  // outcomes leave it cleared.
  auto body = namedquery::BuildCheckAccBody(info);
  platform::secureWipe(info.PSWD.data(), info.PSWD.size());
  // Set anew on each call, so acceptable fields lift an earlier refusal.
  m_bRefused = !body.has_value();
  if (m_bRefused) return false;
  SetBody(body->data(), static_cast<int>(body->size()));
  platform::secureWipe(body->data(), body->size());
  return true;
}

void CTAJob_CheckACC::BuildRequest() {
  if (m_bRefused) {
    CompleteWithEngineError(kCodeAccRefused, kTextRefused);
    return;
  }
  CTAJob_InetTQL::BuildRequest();
}

void CTAJob_CheckACC::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  // The base joins the fragments into the job's body, which is read below, so it has to run first.
  CTAJob_InetTQL::OnAnswer(pPeer, pTrans);
  // A completion the base made stands; so does an answer still coming in fragments.
  if (GetCompletionCount() != 0 || !IsAnswerComplete()) return;
  // The clamp to 0 keeps a negative length from turning into a huge size_t.
  const namedquery::CheckAccResult result =
      namedquery::ReadCheckAccAnswer({GetBody(), static_cast<size_t>(std::max(GetBodyLength(), 0))});
  if (result.nCode != 0) CompleteWithEngineError(static_cast<DWORD>(result.nCode), result.strText.c_str());
}

}  // namespace qor::zediv
