#pragma once
// The hook bases: a session event hook and a configuration hook that answer every event
// with "not mine" (0) and do nothing, with a name (at most 47 characters) and the core.
// Services and client objects derive from them and override what they watch.

#include "appcore/IEventHook.h"

namespace qor::mobile {

class IAppCore;

class CEventHookBase : public IEventHook {
 public:
  CEventHookBase(LPCSTR lpszHookName, IAppCore* pIAppCore, int nHookType);

  LPCSTR GetHookName() override { return m_szHookName; }
  int GetHookType() override { return m_nHookType; }
  int OnSessionLoginSuccess(ISession*) override { return 0; }
  int OnSessionTime(ISession*) override { return 0; }
  int OnSessionExit(ISession*) override { return 0; }
  int OnSendBefore(ISession*, SESSIONEVENT*) override { return 0; }
  int OnRecvAfter(ISession*, SESSIONEVENT*) override { return 0; }

 protected:
  char m_szHookName[48] = {};
  IAppCore* m_pIAppCore;
  int m_nHookType;
};

class CCfgHookBase : public ICfgHook {
 public:
  CCfgHookBase(LPCSTR lpszHookName, IAppCore* pIAppCore);

  LPCSTR GetHookName() override { return m_szHookName; }
  void OnCfgDelete(ILocalCfg*, LPCSTR, LPCSTR) override {}
  void OnCfgChange(ILocalCfg*, LPCSTR, LPCSTR, LPCSTR) override {}
  void OnCfgReset(ILocalCfg*) override {}

 protected:
  char m_szHookName[48] = {};
  IAppCore* m_pIAppCore;
};

}  // namespace qor::mobile
