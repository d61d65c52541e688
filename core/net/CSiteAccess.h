#pragma once
// One socket to one chosen site: connected through the proxy chain on first use, one
// request sent and one answer read per exchange, then closed unless keep-alive is set.
// The subclass supplies how data are sent and read. One object belongs to one thread.

#include "net/CDirectIo.h"
#include "net/CSiteFinder.h"

#include <atomic>
#include <string>

class CSiteAccess;

struct SITE_SOCKET {
  int hSocket = -1;
  std::atomic<bool> bAbort{false};
  BYTE abAnswer[256] = {};
};

// Called before each send; FALSE ends the exchange with -1 (the hook may set the message).
using SITE_ACCESS_HOOK = BOOL (*)(CSiteAccess* pAccess, void* pArg, const std::string& strRequest,
                                  std::string& strMessage);

class CSiteAccess : public CDirectIo {
 public:
  explicit CSiteAccess(const TC_PROXY_SETTINGS* pModel = nullptr);
  ~CSiteAccess() override;

  void Initialize(const TC_PROXY_SETTINGS* pModel, LPCSTR lpszHost, int nPort, int nConnectMode);
  void SetSite(LPCSTR lpszHost, int nPort, int nConnectMode);
  BOOL IsOpen() const { return m_socket.hSocket != -1; }
  void CloseSocket();

  // The answer's length (the answer cut to it), or -1 with the message set.
  int Exchange(const std::string& strRequest, int nAnswerCapacity, std::string& strAnswer, std::string& strMessage);
  int ExchangeEx(const std::string& strRequest, int nAnswerCapacity, std::string& strAnswer, std::string& strMessage,
                 SITE_ACCESS_HOOK pHook, void* pArg);

  virtual int DoSendData(SITE_SOCKET& sock, const void* pData, int nLength, int* pnError) = 0;
  virtual int DoRecvData(SITE_SOCKET& sock, BYTE* pBuffer, int nSize, int* pnError) = 0;

  BYTE m_bKeepAlive = 0;
  const SITE_INFO& GetSite() const { return m_site; }
  const CLIB_IP& GetLocalIP() const { return m_localIP; }
  WORD GetLocalPort() const { return m_nLocalPort; }

 protected:
  SITE_SOCKET m_socket;

 private:
  BOOL Connect(std::string& strMessage);

  SITE_INFO m_site{};
  CLIB_IP m_localIP{};
  WORD m_nLocalPort = 0;
  BYTE m_abMac[6] = {};
  CLIB_IP m_siteIP{};
  WORD m_nSitePort = 0;
};
