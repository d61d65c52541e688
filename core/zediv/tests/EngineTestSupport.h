#pragma once
// Small helpers of the engine tests: a job's numbers and error text as callers read them, and
// the teardown of a client's connection.

#include "zediv/CTAClient.h"
#include "zediv/CTAPeerBase.h"

#include <string>

namespace zedivtest {

inline int JobNumber(qor::zediv::IJob* pJob, LPCSTR lpszName) {
  int nValue = -1;
  pJob->Get(lpszName, &nValue);
  return nValue;
}

inline std::string JobText(qor::zediv::IJob* pJob) {
  char text[512] = {};
  pJob->Get("ErrInfo", text, static_cast<int>(sizeof(text)));
  return text;
}

// Detaches the client's current peer, if any, and closes it.
inline void DropClientPeer(qor::zediv::CTAClient* pClient) {
  qor::zediv::CTAPeerBase* pPeer = pClient->GetCurrentPeer();
  if (pPeer == nullptr) return;
  pClient->DetachPeer();
  pPeer->Close(0, 0, nullptr, TRUE);
  pPeer->DelRefCaller();
}

}  // namespace zedivtest
