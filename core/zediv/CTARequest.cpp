/*
 * Gets a request transaction from a peer and finds its option and body parts, giving the
 * transaction back when the parts cannot be had.
 */
#include "zediv/CTARequest.h"

#include "net/CSkepCliModel.h"
#include "zediv/CTAPeer.h"

namespace qor::zediv {

std::optional<CTARequest> CTARequest::Open(CTAPeerBase* pPeer, int nCommand, int nOptionLength, int nBodyLength,
                                           int nEncryptWish) {
  if (pPeer == nullptr) return std::nullopt;
  auto* pTaPeer = dynamic_cast<CTAPeer*>(pPeer);
  CTARequest request;
  request.pTrans = pTaPeer != nullptr ? pTaPeer->NewRequestEx(nCommand, nOptionLength, nBodyLength, 0, nEncryptWish)
                                      : pPeer->NewRequest(nCommand, nOptionLength, nBodyLength, 0);
  if (request.pTrans == nullptr) return std::nullopt;
  // A null pOption is accepted only for an option length of zero; the body pointer gets no check
  // of its own here.
  if (!pPeer->GetRequestParts(request.pTrans, &request.pOption, &request.pBody, nullptr) ||
      (nOptionLength > 0 && request.pOption == nullptr)) {
    pPeer->GetModel()->ReleaseTransaction(request.pTrans);
    return std::nullopt;
  }
  return request;
}

}  // namespace qor::zediv
