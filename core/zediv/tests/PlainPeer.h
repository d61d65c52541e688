#pragma once
// An engine peer for tests: the family layout of CTAPeerBase with bodies sent and read as
// they are (the loopback engine server sends unpacked answers). Answers that announce
// compression or a cipher are refused.

#include "zediv/CTAPeerBase.h"

namespace zedivtest {

class PlainPeer : public qor::zediv::CTAPeerBase {
 public:
  using CTAPeerBase::CTAPeerBase;

  BOOL UnpackAnswer(SKEP_TRANSACTION* /*pTrans*/, SKEP_MSG* pMsg) override {
    qor::zediv::CTAPacking packing;
    const std::span<const uint8_t> frame(pMsg->m_pBuf, pMsg->m_dwLength);
    if (!qor::zediv::CTAFamily::ReadAnswerHeader(GetFamily(), frame, packing)) return FALSE;
    return packing.nCompressMode == 0 && packing.nEncryptType == 0 ? TRUE : FALSE;
  }
};

}  // namespace zedivtest
