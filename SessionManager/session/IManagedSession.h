#pragma once
// A session as the session manager makes and drives it: the session interface plus the
// entry through which the manager hands over the engine's finished jobs. The session class
// implements it; the manager makes sessions through a SessionMaker, so a double can stand in.

#include "appcore/ISession.h"
#include "appcore/IAppCore.h"

#include <functional>

class CQORSSManager;

// The state of a session whose exit was requested; the manager never asks it to exit again.
constexpr int kSessionStateExiting = 7;

class IManagedSession : public qor::mobile::ISession {
 public:
  // A job the engine finished for this session's client, on the engine thread that finished
  // it; the manager holds a reference on the session and on the job for the call.
  virtual void OnJobNotify(qor::zediv::IJob* pIJob) = 0;
};

// A new session named lpszName with one reference (the registry's), or null.
using SessionMaker =
    std::function<IManagedSession*(CQORSSManager* pManager, LPCSTR lpszName, qor::mobile::IAppCore* pIAppCore)>;
