#pragma once
// The engine as callers outside it hold it: options, start and stop, queues and creation by
// name. Clients and jobs are handed out as the interfaces of their own headers.

#include "zediv/IJobQueue.h"

namespace qor::zediv {

class IEngine : public qor::IObject {
 public:
  using NotifyFunc = void (*)(void* pUser);

  // True when started; otherwise the reason in the buffer (cut to its size).
  virtual BOOL StartupEx(LPSTR lpszError, int nSize) = 0;
  virtual void ShutdownEx(int nWaitSeconds) = 0;
  virtual void ClearupEx() = 0;
  // A ready client of the named client group, picked by the group's balance mode, with a
  // reference the caller drops; null for a name no group has or when no client is ready.
  virtual IClient* QueryClient(LPCSTR lpszGroup) = 0;
  // No name: the default queue, without a reference. A name: that queue with a reference, or null.
  virtual IJobQueue* QueryJobQueue(LPCSTR lpszName) = 0;
  // A new named queue with one reference, or the existing one with one more (its callback and
  // flags unchanged); null without a name.
  virtual IJobQueue* CreateJobQueue(LPCSTR lpszName, NotifyFunc pNotify, void* pUser, BOOL bMerge, BOOL bSyncCall) = 0;
  // A new client of the type ("CT_INET") bound to the cluster, with one reference; null for an
  // unknown type or without any cluster.
  virtual IClient* CreateClient(LPCSTR lpszType, int nClusterId) = 0;
  // A new job of the named class for the client, with one reference; the three values go to
  // the job (type, flags, user value). Null without a client or for a name not in the table.
  virtual IJob* CreateJob(IClient* pClient, LPCSTR lpszClass, int nValue1, int nValue2, INT_PTR nValue3,
                          IJobQueue* pQueue) = 0;
};

}  // namespace qor::zediv
