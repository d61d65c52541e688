/*
 * Builds an HTTP request as one string, sends it through the base class's ExchangeEx and cuts the
 * answer into header block and body. Initialize sets the path, method and host text that later
 * requests use. DoSendData and DoRecvData are the overrides that move the bytes, under the
 * deadline and abort flag of the access.
 */
#include "net/CWebSiteAccess.h"

#include "net/NetErrors.h"

#include <algorithm>

void CWebSiteAccess::Initialize(const TC_PROXY_SETTINGS* pModel, LPCSTR lpszHost, int nPort, int nConnectMode,
                                LPCSTR lpszPath, LPCSTR lpszMethod, LPCSTR lpszHostText) {
  CSiteAccess::Initialize(pModel, lpszHost, nPort, nConnectMode);
  m_strPath = lpszPath ? lpszPath : "/";
  m_strMethod = lpszMethod ? lpszMethod : "GET";
  m_strHost = lpszHostText ? lpszHostText : "";
}

BOOL CWebSiteAccess::HttpRequest(const char* pHeader, const std::string* pBody, int nExpected, std::string& strHeader,
                                 std::string* pstrBody, std::string& strMessage) {
  return HttpRequestEx(pHeader, pBody, nExpected, strHeader, pstrBody, strMessage, nullptr, nullptr);
}

// Header lines come from pHeader, else from m_strExtraHeader, else from the built-in set. Text
// given by the caller must end with a line break, because Content-Length or the closing blank line
// is added straight after it.
BOOL CWebSiteAccess::HttpRequestEx(const char* pHeader, const std::string* pBody, int nExpected, std::string& strHeader,
                                   std::string* pstrBody, std::string& strMessage, SITE_ACCESS_HOOK pHook, void* pArg) {
  std::string request = m_strMethod + " " + m_strPath + " HTTP/1.1\r\n";
  if (!m_strHost.empty()) request += "Host: " + m_strHost + "\r\n";
  if (m_bKeepAlive) request += "Connection: keep-alive\r\n";
  if (pHeader != nullptr) {
    request += pHeader;
  } else if (!m_strExtraHeader.empty()) {
    request += m_strExtraHeader;
  } else {
    request += "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/68.0.3440.106 Safari/537.36\r\nAccept: */*\r\nAccept-Language: zh-CN,zh;q=0.9\r\n"
               "Cache-Control: no-cache\r\n";
  }
  if (pBody != nullptr && !pBody->empty()) request += "Content-Length: " + std::to_string(pBody->size()) + "\r\n";
  request += "\r\n";
  if (pBody != nullptr) request += *pBody;

  std::string answer;
  // The 2048 is added to the expected size, and a negative size counts as 0: 1000 asks for 3048,
  // -1 for 2048.
  if (ExchangeEx(request, std::max(nExpected, 0) + 2048, answer, strMessage, pHook, pArg) < 0) return FALSE;
  const auto nEnd = answer.find("\r\n\r\n");
  if (nEnd == std::string::npos) {
    // Without a blank line there is no header block, so whatever did arrive becomes the message.
    strMessage = answer.empty() ? "Bad http response" : answer;
    CloseSocket();
    return FALSE;
  }
  // The 4 characters of the blank line stay with the header, so the body starts right after them.
  strHeader = answer.substr(0, nEnd + 4);
  if (pstrBody != nullptr) *pstrBody = answer.substr(nEnd + 4);
  if (strHeader.find("Connection: close") != std::string::npos) CloseSocket();
  return TRUE;
}

int CWebSiteAccess::DoSendData(SITE_SOCKET& sock, const void* pData, int nLength, int* pnError) {
  // An abort already requested stops the send before any byte of this call goes out.
  if (sock.bAbort.load()) {
    *pnError = NETERR_SITE_ABORTED;
    return -1;
  }
  return SendAll(sock.hSocket, pData, nLength, m_nDeadline, pnError);
}

int CWebSiteAccess::DoRecvData(SITE_SOCKET& sock, BYTE* pBuffer, int nSize, int* pnError) {
  return RecvHttpAnswer(sock.hSocket, pBuffer, nSize, m_nRecvTimeout, m_nDeadline, &sock.bAbort, pnError);
}
