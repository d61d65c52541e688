#pragma once
// What a short link needs of the service that owns it: the place its session events go, the
// main quote session its answers complete on, and the clock.

#include "appcore/ISession.h"

class CShortLink;

class IShortLinkOwner {
 public:
  // A connect, answer or failure of the link's session (events 16, 18, 19, 20).
  virtual void OnTPLinkAns(CShortLink* pLink, qor::mobile::SESSIONEVENT* pEvent) = 0;
  // The main quote session (borrowed), or null.
  virtual qor::mobile::ISession* GetMainSession() = 0;
  // Milliseconds since 1970.
  virtual INT64 NowMs() = 0;
  virtual ~IShortLinkOwner() = default;
};
