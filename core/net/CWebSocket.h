#pragma once
// A small HTTP/1.1 client over plex sockets: one GET or POST per call, straight to the
// server or through a forwarding proxy, reading a body of known length, a chunked body or
// one that ends with the server's close, following redirections (at most
// kMaxRedirects) and keeping cookies in a CWebSession. Plain http only.
//
// Results: 0 for status 200-299 (the body in the answer), -(11000 + status) for any other
// status (the body too), or one of the -1008x numbers with its text in the answer. Server,
// path and referer texts that contain CR or LF are refused (-10085), so that no caller's
// text can add lines to the request.

#include "net/CPlexSockModel.h"
#include "net/CWebSession.h"

#include <string>

enum : int {
  WEB_ERR_EXCEPTION = -10080,
  WEB_ERR_TOO_LARGE = -10081,
  WEB_ERR_NO_HEAD = -10082,
  WEB_ERR_EMPTY = -10083,
  WEB_ERR_CHUNKS = -10084,
  WEB_ERR_REFUSED = -10085,
  WEB_ERR_NO_LOCATION = -10086,
  WEB_ERR_STATUS_BASE = -11000,
};

class CWebSocket {
 public:
  static constexpr int kMaxAnswer = 16 * 1024 * 1024;
  static constexpr int kInitialBuffer = 65536;
  static constexpr int kMaxRedirects = 10;

  CWebSocket(CPlexSockModel* pModel, int nConnectTimeout, int nSendTimeout, int nRecvTimeout);
  virtual ~CWebSocket() = default;

  void SetProxy(BOOL bUse, const std::string& strHost, int nPort);

  // A non-null body makes it a POST. The answer receives the body or the failure text.
  int Request(CWebSession* pSession, const std::string& strServer, const std::string& strPath, BOOL bBrowser,
              const char* pReferer, const char* pBody, std::string& strAnswer, BOOL bFollow);
  int Get(CWebSession* pSession, const std::string& strServer, const std::string& strPath, const char* pReferer,
          std::string& strAnswer);
  int Post(CWebSession* pSession, const std::string& strServer, const std::string& strPath, const char* pReferer,
           const char* pBody, std::string& strAnswer);
  int GetPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath, const char* pReferer,
               std::string& strAnswer);
  int PostPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath, const char* pReferer,
                const char* pBody, std::string& strAnswer);
  // Text forms: the body, or the failure text ("未知错误!" when there is none); an empty
  // body gives -10083.
  int GetText(CWebSession* pSession, const std::string& strServer, const std::string& strPath, const char* pReferer,
              std::string& strText);
  int PostText(CWebSession* pSession, const std::string& strServer, const std::string& strPath, const char* pReferer,
               const char* pBody, std::string& strText);
  int GetTextPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                   const char* pReferer, std::string& strText);
  int PostTextPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                    const char* pReferer, const char* pBody, std::string& strText);

  // Tests: the size the answer buffer reached in the last request.
  int GetLastBufferSize() const { return m_nLastBufferSize; }

 private:
  int RequestOnce(CWebSession* pSession, const std::string& strServer, const std::string& strPath, BOOL bBrowser,
                  const char* pReferer, const char* pBody, std::string& strAnswer, BOOL bFollow, int nDepth);
  int Exchange(const std::string& strConnectHost, int nConnectPort, bool bProxy, const std::string& strRequest,
               std::string& strRaw, std::string& strAnswer);
  int ToText(int nResult, const std::string& strAnswer, std::string& strText) const;

  CPlexSockModel* m_pModel;
  int m_nConnectTimeout;
  int m_nSendTimeout;
  int m_nRecvTimeout;
  BOOL m_bProxy = FALSE;
  std::string m_strProxyHost = "127.0.0.1";
  int m_nProxyPort = 8080;
  int m_nLastBufferSize = 0;
};
