#pragma once
// A session of the session manager: one connection of the engine with its hooks, its job
// path and its delivered events. The session manager library implements it; the core and
// the services see only this interface.

#include "appcore/EngineObject.h"
#include "appcore/IObject.h"
#include "clib/TClibStr.h"

namespace qor::mobile {

class ISession;
class IEventHook;
class ISessionManager;

// Delivery types of a session event.
enum : int {
  Event_SendBefore = 6,
  Event_ExitStart = 8,
  Event_ExitComplete = 9,
  Event_JobAns = 16,
  Event_KickOut = 17,
  Event_Connected = 18,
  Event_ReConnected = 19,
  Event_JobFail = 20,
  Event_Push = 23,
};

// One delivery. Whoever holds a queued record holds one reference on its job.
struct SESSIONEVENT {
  int nEvent;
  ISession* pISession;
  qor::zediv::IJob* pIJob;
};

// Told by a session that it queued an event; only posts, never waits.
class IMsgNotify {
 public:
  virtual void Notify() = 0;
  virtual ~IMsgNotify() = default;
};

class ISession : public IReferObject {
 public:
  virtual int Init(IMsgNotify* pINotify, int nConnOption, LPCSTR lpszClusterID) = 0;
  virtual void Exit(bool bRelease) = 0;
  virtual void Connect() = 0;
  virtual int ReConnect() = 0;
  virtual void CommitLoginSuccess() = 0;
  virtual void AbortLoginOperator() = 0;
  virtual void ExitStart() = 0;
  virtual void ExitComplete() = 0;
  // 0 when the session took the job; the answer comes later through RecvJob.
  virtual int Execute(qor::zediv::IJob* pIJob) = 0;
  virtual int GetState() = 0;
  // A job of that class with one reference for the caller, or null.
  virtual qor::zediv::IJob* CreateJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) = 0;
  virtual qor::zediv::IJob* CreateSyncJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) = 0;
  virtual ISessionManager* GetSessionManager() = 0;
  virtual qor::IObject* GetDUZodava() = 0;
  virtual qor::IObject* GetTAClient() = 0;
  // Inserted before the first hook whose type is one greater, else appended; once only.
  virtual void AddSessionEventHook(IEventHook* pIHook) = 0;
  virtual void RemoveSessionEventHook(IEventHook* pIHook) = 0;
  virtual void RemoveAllSessionEventHooks() = 0;
  virtual bool PopEvent(SESSIONEVENT* pEvent) = 0;
  // The answer path: hooks from the last to the first, then the session's own queue.
  virtual void RecvJob(SESSIONEVENT* pEvent, int nFlag) = 0;
  virtual TClibStr GetEthernetIp() = 0;
  virtual TClibStr GetInternetIp() = 0;
  virtual LPCSTR GetSessionName() = 0;
  virtual bool IsLogined() = 0;
  virtual bool IsLoginOnce() = 0;
  virtual bool IsConnected() = 0;
  virtual bool IsLinkOpen() = 0;
  virtual bool IsExitPending() = 0;
};

}  // namespace qor::mobile
