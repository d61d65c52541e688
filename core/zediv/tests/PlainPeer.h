#pragma once
// An engine peer for tests: the family layout of CTAPeerBase with bodies sent and read as
// they are (the loopback engine server sends unpacked answers). Answers that announce
// compression or a cipher are refused.

#include "testsupport/WaitFor.h"
#include "zediv/CTAPeerBase.h"

#include <atomic>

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

  // A peer of the family connected to 127.0.0.1:wPort, or null when it did not open.
  static PlainPeer* ConnectTo(CSkepCliModel* pModel, WORD wPort, int nFamily, int nVersion, BYTE bTag) {
    struct Caller : CSkepCaller {
      std::atomic<bool> bDone{false};
      void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION*) override { bDone = true; }
      LONG AddRefCaller() override { return 1; }
      LONG DelRefCaller() override { return 1; }
      DWORD GetRoutingIndex() const override { return 0; }
    } caller;
    auto* pPeer = new PlainPeer(pModel);
    pPeer->SetFamily(nFamily, nVersion, bTag);
    // Straight to the loopback server, past any proxy the engine's settings name.
    pPeer->Options().m_naProxyType[0] = pPeer->Options().m_naProxyType[1] = 0;
    pPeer->Connect("", "127.0.0.1", wPort, 1, &caller);
    if (!platform::test::waitFor([&] { return caller.bDone.load(); }) || pPeer->GetState() != SKEP_PEER_OPEN) {
      pPeer->Close(0, 0, nullptr, TRUE);
      platform::test::waitFor([&] { return caller.bDone.load(); });
      pPeer->DelRefCaller();
      return nullptr;
    }
    return pPeer;
  }
};

}  // namespace zedivtest
