#pragma once
// Connects an engine peer of the client's family to a loopback server and makes it the
// client's current peer.

#include "LoopbackConnect.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeer.h"

namespace zedivtest {

// True when the peer is open and attached; the caller keeps the peer's reference.
inline bool ConnectPeer(qor::zediv::CTAPeer* pPeer, qor::zediv::CTAClient* pClient, WORD wPort) {
  pPeer->SetFamily(pClient->GetFamily(), pClient->GetFamilyVersion(), pClient->GetHeaderTag());
  if (!ConnectLoopback(pPeer, wPort)) return false;
  pPeer->SetClient(pClient);
  pClient->AttachPeer(pPeer, nullptr);
  return true;
}

}  // namespace zedivtest
