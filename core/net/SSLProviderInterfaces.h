#pragma once
// Contact points of an SSL provider that would run encrypted tunnels for Skep peers. This
// build carries no provider: the model forwards the SPI operations to a target of its owner's
// choosing and answers "not supported" everywhere else.

#include "clib/ClibTypes.h"

// Operations a provider calls on the model; the model passes the six forwarded ones on to its
// SPI target unchanged. Their meaning belongs to the target.
class ISSLProviderSPI {
 public:
  virtual INT_PTR ReservedSPIQuery() = 0;
  virtual INT_PTR SPIForward1(void* p1, void* p2, void* p3, void* p4) = 0;
  virtual INT_PTR SPIForward2(void* p1, void* p2, void* p3, void* p4) = 0;
  virtual INT_PTR SPIForward3(void* p1, void* p2, void* p3, void* p4) = 0;
  virtual INT_PTR SPIForward4(void* p1, void* p2, void* p3, void* p4) = 0;
  virtual INT_PTR SPIForward5(void* p1, void* p2, void* p3, void* p4) = 0;
  virtual INT_PTR SPIForward6(void* p1, void* p2, void* p3, void* p4) = 0;

 protected:
  ~ISSLProviderSPI() = default;
};

// Operations the engines that own a model implement for a provider.
class ISSLProviderCore {
 public:
  // Context of a provider's request hook (the TC client implements it).
  class ISSLRequestHookCtx {
   public:
    virtual INT_PTR ReservedHookQuery() = 0;

   protected:
    ~ISSLRequestHookCtx() = default;
  };

  virtual INT_PTR ReservedCoreQuery() { return 0; }
  virtual int GetGroupSiteCount(int nGroup) = 0;
  virtual BOOL GetGroupSite(int nGroup, int nIndex, LPSTR lpszHost, int nSize, WORD* pwPort) = 0;
  virtual void* CreateSSLConnect(LPCSTR lpszHost, WORD wPort) = 0;
  virtual BOOL EnableSSLConnect(void* pConnect, BOOL bEnable) = 0;
  virtual BOOL ResetSSLConnect(void* pConnect) = 0;
  virtual BOOL SetSSLConnectTarget(void* pConnect, LPCSTR lpszHost, WORD wPort) = 0;
  virtual BOOL SetSSLConnectClient(void* pConnect, void* pClient) = 0;
  virtual BOOL PreSSLRequest(void* pConnect, ISSLRequestHookCtx* pCtx) = 0;
  virtual void CloseSSLConnect(void* pConnect) = 0;
  virtual void ReleaseSSLConnect(void* pConnect) = 0;
  virtual LPCSTR GetWorkDir() = 0;
  virtual LPCSTR GetProviderText() = 0;

 protected:
  ~ISSLProviderCore() = default;
};
