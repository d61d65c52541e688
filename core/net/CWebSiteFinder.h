#pragma once
// A site finder whose probe is one HTTP request: method, path and Host text (the site's
// own host:port when empty). The answer is read up to its Content-Length and judged by the
// subclass's ParseSiteAnswer.

#include "net/CSiteFinder.h"

class CWebSiteFinder : public CSiteFinder {
 public:
  static constexpr int kAnswerSize = 10240;

  explicit CWebSiteFinder(const TC_PROXY_SETTINGS* pModel = nullptr) : CSiteFinder(pModel) {}

  void Initialize(const TC_PROXY_SETTINGS* pModel, LPCSTR lpszPath, LPCSTR lpszMethod, LPCSTR lpszHost);

  BOOL DoDetectSiteFactor(const CLIB_IP& localIP, UINT64 u64Mac, SITE_FIND_INFO& info) override;
  int DoSendData(SITE_FIND_INFO& info, const void* pData, int nLength, int* pnError) override;
  int DoRecvData(SITE_FIND_INFO& info, BYTE* pBuffer, int nSize, int* pnError) override;
  virtual BOOL ParseSiteAnswer(const BYTE* pAnswer, int nLength, SITE_FIND_INFO& info) = 0;

  std::string m_strPath = "/";
  std::string m_strMethod = "GET";
  std::string m_strHost;
};
