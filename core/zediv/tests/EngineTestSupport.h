#pragma once
// Helpers of the engine tests beside EngineSession.h: the teardown of a client's connection.

#include "EngineSession.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeerBase.h"

namespace zedivtest {

// Detaches the client's current peer, if any, and closes it.
inline void DropClientPeer(qor::zediv::CTAClient* pClient) {
  qor::zediv::CTAPeerBase* pPeer = pClient->GetCurrentPeer();
  if (pPeer == nullptr) return;
  pClient->DetachPeer();
  pPeer->Close(0, 0, nullptr, TRUE);
  pPeer->DelRefCaller();
}

}  // namespace zedivtest
