#pragma once
// Connects a peer to 127.0.0.1 for a test and waits for the answer of the connect record.

#include "net/CSkepPeer.h"
#include "testsupport/WaitFor.h"

#include <atomic>

namespace zedivtest {

// True when the peer is open. The caller object lives on this stack, so the call returns only
// once the connect record has let go of it (after its OnTransaction); a connect that does not
// answer in time is closed first.
inline bool ConnectLoopback(CSkepPeer* pPeer, WORD wPort) {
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
  if (!platform::test::waitFor([&] { return caller.Released(); })) {
    pPeer->Close(0, 0, nullptr, TRUE);
    while (!caller.Released()) platform::test::waitFor([&] { return caller.Released(); });
    return false;
  }
  return pPeer->GetState() == SKEP_PEER_OPEN;
}

}  // namespace zedivtest
