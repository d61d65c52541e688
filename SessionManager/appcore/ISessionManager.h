#pragma once
// The session manager: the engine instance, the sessions by name and the event hooks that
// every session receives. The session manager library implements it.

#include "appcore/ISession.h"

namespace qor::mobile {

class ISessionManager : public IObject {
 public:
  // 0, 10 when no engine instance could be made, 11 when its client or queue could not.
  virtual int Init(LPCSTR lpszEngineCfg) = 0;
  virtual void Uninit() = 0;
  virtual ISession* CreateSession(LPCSTR lpszName, bool bAddHooks) = 0;
  virtual void DestroySession(LPCSTR lpszName) = 0;
  virtual void ReleaseSession(ISession* pISession) = 0;
  virtual ISession* FindSession(LPCSTR lpszName) = 0;
  virtual ISession* FindSessionByClient(qor::IObject* pIClient) = 0;
  virtual int PopJobMsg(SESSIONEVENT* pEvent) = 0;
  virtual void PushJobMsg(SESSIONEVENT* pEvent) = 0;
  virtual qor::IObject* GetDUZodava() = 0;
  virtual qor::IObject* GetTAClient() = 0;
  virtual qor::IObject* GetSyncObject() = 0;
  virtual int AddEventHook(IEventHook* pIHook) = 0;
  virtual int RemoveEventHook(IEventHook* pIHook) = 0;
  virtual void SetExiting() = 0;
  virtual bool IsExiting() = 0;
};

}  // namespace qor::mobile
