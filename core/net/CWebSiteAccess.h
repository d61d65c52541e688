#pragma once
// HTTP/1.1 on a site access socket: the request around an exchange, the answer split into
// its header block and body. An answer head with "Connection: close" closes the socket.

#include "net/CSiteAccess.h"

class CWebSiteAccess : public CSiteAccess {
 public:
  explicit CWebSiteAccess(const TC_PROXY_SETTINGS* pModel = nullptr) : CSiteAccess(pModel) {}

  void Initialize(const TC_PROXY_SETTINGS* pModel, LPCSTR lpszHost, int nPort, int nConnectMode, LPCSTR lpszPath,
                  LPCSTR lpszMethod, LPCSTR lpszHostText);

  // TRUE when a header block arrived.
  BOOL HttpRequest(const char* pHeader, const std::string* pBody, int nExpected, std::string& strHeader,
                   std::string* pstrBody, std::string& strMessage);
  BOOL HttpRequestEx(const char* pHeader, const std::string* pBody, int nExpected, std::string& strHeader,
                     std::string* pstrBody, std::string& strMessage, SITE_ACCESS_HOOK pHook, void* pArg);

  int DoSendData(SITE_SOCKET& sock, const void* pData, int nLength, int* pnError) override;
  int DoRecvData(SITE_SOCKET& sock, BYTE* pBuffer, int nSize, int* pnError) override;

  std::string m_strPath = "/";
  std::string m_strMethod = "GET";
  std::string m_strHost;
  std::string m_strExtraHeader;
};
