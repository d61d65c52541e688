#pragma once
// Connects an engine peer of the client's family to a loopback server and makes it the
// client's current peer.

#include "testsupport/WaitFor.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeer.h"

#include <atomic>

namespace zedivtest {

// True when the peer is open and attached; the caller keeps the peer's reference.
inline bool ConnectPeer(qor::zediv::CTAPeer* pPeer, qor::zediv::CTAClient* pClient, WORD wPort) {
  pPeer->SetFamily(pClient->GetFamily(), pClient->GetFamilyVersion(), pClient->GetHeaderTag());
  // Lives on this stack: the call returns only once the connect record has let go of it.
  struct Caller : CSkepCaller {
    std::atomic<bool> bDone{false};
    std::atomic<LONG> nRefs{0};
    void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION*) override { bDone = true; }
    LONG AddRefCaller() override { return ++nRefs; }
    LONG DelRefCaller() override { return --nRefs; }
    DWORD GetRoutingIndex() const override { return 0; }
    bool Released() const { return bDone.load() && nRefs.load() == 0; }
  } caller;
  pPeer->Connect("", "127.0.0.1", wPort, 1, &caller);
  const bool bReleased = platform::test::waitFor([&] { return caller.Released(); });
  if (!bReleased || pPeer->GetState() != SKEP_PEER_OPEN) {
    if (bReleased) return false;
    pPeer->Close(0, 0, nullptr, TRUE);
    platform::test::waitFor([&] { return caller.Released(); });
    return false;
  }
  pPeer->SetClient(pClient);
  pClient->AttachPeer(pPeer, nullptr);
  return true;
}

}  // namespace zedivtest
