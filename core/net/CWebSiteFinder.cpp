/*
 * Probes a site by sending it one HTTP request and leaving the verdict to the subclass. Initialize
 * fixes the path, method and Host text; DoDetectSiteFactor builds the request from them, moves
 * data through the two virtual transfer methods and ends in ParseSiteAnswer. A failed transfer
 * puts its error number and a status text in info and skips the parser.
 */
#include "net/CWebSiteFinder.h"

#include "net/NetTexts.h"

#include <cstdio>
#include <cstring>
#include <vector>

void CWebSiteFinder::Initialize(const TC_PROXY_SETTINGS* pModel, LPCSTR lpszPath, LPCSTR lpszMethod, LPCSTR lpszHost) {
  ApplyModelSettings(pModel);
  m_strPath = lpszPath ? lpszPath : "/";
  m_strMethod = lpszMethod ? lpszMethod : "GET";
  m_strHost = lpszHost ? lpszHost : "";
}

BOOL CWebSiteFinder::DoDetectSiteFactor(const CLIB_IP& /*localIP*/, UINT64 /*u64Mac*/, SITE_FIND_INFO& info) {
  const SITE_INFO& site = GetSite(info.nIndex);
  std::string host = m_strHost;
  // The site's own host is worked out in a local and not stored in m_strHost, so the next site
  // gets its own. A host with colons is put in brackets to keep them apart from the port's colon.
  if (host.empty()) {
    char szHost[96];
    if (std::strchr(site.szHost, ':'))
      std::snprintf(szHost, sizeof(szHost), "[%s]:%d", site.szHost, site.nPort);
    else
      std::snprintf(szHost, sizeof(szHost), "%s:%d", site.szHost, site.nPort);
    host = szHost;
  }
  const std::string request = m_strMethod + " " + m_strPath + " HTTP/1.1\r\nHost: " + host +
      "\r\nAccept-Language: zh-CN,zh;q=0.9\r\nCache-Control: no-cache\r\n"
      "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like "
      "Gecko) Chrome/68.0.3440.106 Safari/537.36\r\nAccept: */*\r\n\r\n";
  int nError = 0;
  if (DoSendData(info, request.data(), static_cast<int>(request.size()), &nError) < 0) {
    info.nError = nError;
    LoadNetText(NETTEXT_PROBE_SEND, info.szStatus, sizeof(info.szStatus));
    return FALSE;
  }
  std::vector<BYTE> answer(kAnswerSize);
  const int nLength = DoRecvData(info, answer.data(), kAnswerSize, &nError);
  // Only a negative length is a failure: an answer of zero bytes still reaches ParseSiteAnswer.
  if (nLength < 0) {
    info.nError = nError;
    LoadNetText(NETTEXT_PROBE_RECV, info.szStatus, sizeof(info.szStatus));
    return FALSE;
  }
  return ParseSiteAnswer(answer.data(), nLength, info);
}

int CWebSiteFinder::DoSendData(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) {
  return SendToSite(info, pData, nLength, pnError);
}

int CWebSiteFinder::DoRecvData(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int* pnError) {
  return RecvHttpAnswer(info.hSocket, pBuffer, nSize, m_nRecvTimeout, m_nDeadline, &info.bAbort, pnError);
}
