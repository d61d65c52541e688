#pragma once
// Hooks: a session event hook sees every send and every answer of the sessions it is added
// to; a configuration hook hears of every change of the configurations it is added to; a
// timer is called by the core's timers. Hooks are not owned by what they are added to.

#include "clib/TClibStr.h"
#include "appcore/ISession.h"

namespace qor::mobile {

class ILocalCfg;

// Hook types, the order in which a session keeps its hooks.
enum : int { HookType_Normal = 0, HookType_Maintain = 1, HookType_Cache = 2 };

class IEventHook {
 public:
  virtual LPCSTR GetHookName() = 0;
  virtual int GetHookType() = 0;
  virtual int OnSessionLoginSuccess(ISession* pISession) = 0;
  virtual int OnSessionTime(ISession* pISession) = 0;
  virtual int OnSessionExit(ISession* pISession) = 0;
  // 1 takes the job over: it is not sent.
  virtual int OnSendBefore(ISession* pISession, SESSIONEVENT* pEvent) = 0;
  // 1 consumes the answer: no later hook and no client sees it.
  virtual int OnRecvAfter(ISession* pISession, SESSIONEVENT* pEvent) = 0;
  virtual ~IEventHook() = default;
};

class ICfgHook {
 public:
  virtual LPCSTR GetHookName() = 0;
  virtual void OnCfgDelete(ILocalCfg* pICfg, LPCSTR lpszSection, LPCSTR lpszKey) = 0;
  virtual void OnCfgChange(ILocalCfg* pICfg, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) = 0;
  virtual void OnCfgReset(ILocalCfg* pICfg) = 0;
  virtual ~ICfgHook() = default;
};

class IMBTimer {
 public:
  virtual void OnTimer(int nTimerID) = 0;
  virtual ~IMBTimer() = default;
};

}  // namespace qor::mobile
