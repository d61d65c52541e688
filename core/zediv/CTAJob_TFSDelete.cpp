/*
 * Encodes a remote path and a cache flag into a request body, sends it through the named-query
 * base class and turns the answer into success or an engine error. The options must be set before
 * BuildRequest runs, because it encodes the members as they are at that moment.
 */
#include "zediv/CTAJob_TFSDelete.h"

#include "zediv/CZedivLog.h"
#include "zediv/JobErrors.h"
#include "zediv/OptionText.h"
#include "zediv/RemoteFileCodec.h"

#include <cstring>

namespace qor::zediv {

const CRTClass CTAJob_TFSDelete::classRT = {"CTAJob_TFSDelete", sizeof(CTAJob_TFSDelete),
                                            &RTConstruct<CTAJob_TFSDelete>, &CTAJob_InetTQL::classRT};

CTAJob_TFSDelete::CTAJob_TFSDelete() {
  ZedivLogPrintf(5, "CTAJob_TFSDelete(),0x%p", static_cast<void*>(this));
  SetName(RemoteFileCodec::kDelete);
  Set("Composite", "N");
}

CTAJob_TFSDelete::~CTAJob_TFSDelete() { ZedivLogPrintf(5, "~CTAJob_TFSDelete(),0x%p", static_cast<void*>(this)); }

int CTAJob_TFSDelete::_set(LPCSTR lpszName, va_list args) {
  if (opt::Is(lpszName, "TFSParam")) {
    m_strRemotePath = RemoteFileCodec::RemotePath(va_arg(args, LPCSTR));
    m_bCacheOnly = va_arg(args, int) != 0;
    return 0;
  }
  if (opt::Is(lpszName, "TFSParamRemotePath")) {
    m_strRemotePath = RemoteFileCodec::RemotePath(va_arg(args, LPCSTR));
    return 0;
  }
  if (opt::Is(lpszName, "TFSParamOnlyCache")) {
    m_bCacheOnly = va_arg(args, int) != 0;
    return 0;
  }
  return CTAJob_InetTQL::_set(lpszName, args);
}

void CTAJob_TFSDelete::BuildRequest() {
  const platform::Bytes body = RemoteFileCodec::DeleteBody(m_strRemotePath, m_bCacheOnly);
  // Set before the base call, which builds the request; a body the caller had set earlier is
  // replaced.
  SetBody(body.data(), static_cast<int>(body.size()));
  CTAJob_InetTQL::BuildRequest();
}

void CTAJob_TFSDelete::OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) {
  CTAJob_InetTQL::OnAnswer(pPeer, pTrans);
  // The result is read only from a whole, error-free answer; an earlier call for a partial answer
  // changes nothing here.
  if (GetErrorType() != 0 || !IsAnswerComplete()) return;
  const auto result = RemoteFileCodec::ReadDeleteAnswer(
      GetBody() != nullptr ? std::span<const uint8_t>(GetBody(), static_cast<size_t>(GetBodyLength()))
                           : std::span<const uint8_t>());
  // The result has already been read out of the body, so both views can be dropped before the job
  // completes with an error.
  ViewOption(nullptr, 0);
  ViewBody(nullptr, 0);
  // No value means the answer could not be read; a value other than 0 means the deletion was
  // refused.
  if (!result) {
    CompleteWithEngineError(joberr::kCodeFailed, "Data is Error");
  } else if (*result != 0) {
    CompleteWithEngineError(joberr::kCodeFailed, "Delete File Failed");
  }
}

}  // namespace qor::zediv
