/*
 * Carries out HTTP requests, each over a fresh connection, and turns the outcome into a result
 * number plus a body or failure text. The public calls end in Request, which guards RequestOnce
 * against exceptions. RequestOnce builds the request text, lets Exchange send it and collect the
 * raw answer, then splits off the head, stores cookies, unpacks the body and calls itself for a
 * redirection. The Text forms pass the result through ToText. Proxy settings and timeouts are
 * shared by all requests of the object, so SetProxy has to come before the request it is meant
 * for.
 */
#include "net/CWebSocket.h"

#include "net/CPlexSock.h"
#include "net/HttpAnswerReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// Texts of the answer buffer (code page 936).
constexpr char kTextException[] = "\xb2\xb6\xbb\xf1\xd2\xec\xb3\xa3!";  // 捕获异常!
constexpr char kTextTooLarge[] = "\xd3\xa6\xb4\xf0\xca\xfd\xbe\xdd\xb9\xfd\xb6\xe0!";  // 应答数据过多!
constexpr char kTextNoHead[] =
    "\xbb\xf1\xc8\xa1\xcd\xb7\xb2\xbf\xd0\xc5\xcf\xa2\xca\xa7\xb0\xdc!";  // 获取头部信息失败!
constexpr char kTextEmpty[] = "\xbd\xd3\xca\xd5\xca\xfd\xbe\xdd\xce\xaa\xbf\xd5!";  // 接收数据为空!
// The [A] text is set by Exchange when a bad chunk shows up while receiving, the [B] text by
// RequestOnce when the collected body can't be decoded.
constexpr char kTextChunksA[] =
    "\xb7\xd6\xbf\xe9\xca\xfd\xbe\xdd\xb8\xf1\xca\xbd\xb4\xed\xce\xf3![A]";  // 分块数据格式错误![A]
constexpr char kTextChunksB[] =
    "\xb7\xd6\xbf\xe9\xca\xfd\xbe\xdd\xb8\xf1\xca\xbd\xb4\xed\xce\xf3![B]";  // 分块数据格式错误![B]
constexpr char kTextProxyConnect[] = "\xc1\xac\xbd\xd3\xb4\xfa\xc0\xed\xca\xa7\xb0\xdc!";  // 连接代理失败!
constexpr char kTextServerConnect[] = "\xc1\xac\xbd\xd3\xba\xf3\xcc\xa8\xca\xa7\xb0\xdc!";  // 连接后台失败!
constexpr char kTextSend[] = "\xb7\xa2\xcb\xcd\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc!";  // 发送数据失败!
constexpr char kTextRecv[] = "\xbd\xd3\xca\xd5\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc!";  // 接收数据失败!
constexpr char kTextUnknown[] = "\xce\xb4\xd6\xaa\xb4\xed\xce\xf3!";  // 未知错误!

// Used on server, path and referer before they are pasted into the request, where a line break
// would start a new header line.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can have.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Texts go into the answer cut to 1,023 characters.
void SetText(std::string& strAnswer, const char* pText) {
  strAnswer.assign(pText, std::min<std::size_t>(std::strlen(pText), 1023));
}

}  // namespace

// The model is kept as a plain pointer and not deleted here. It has to stay valid as long as
// requests are made, because Exchange hands it to each new socket.
CWebSocket::CWebSocket(CPlexSockModel* pModel, int nConnectTimeout, int nSendTimeout, int nRecvTimeout)
    : m_pModel(pModel), m_nConnectTimeout(nConnectTimeout), m_nSendTimeout(nSendTimeout), m_nRecvTimeout(nRecvTimeout) {
}

void CWebSocket::SetProxy(BOOL bUse, const std::string& strHost, int nPort) {
  m_bProxy = bUse;
  m_strProxyHost = strHost;
  m_nProxyPort = nPort;
}

// The catch sits outside RequestOnce, so it covers the whole chain of redirections. A partly
// filled answer is replaced by the exception text.
int CWebSocket::Request(CWebSession* pSession, const std::string& strServer, const std::string& strPath, BOOL bBrowser,
                        const char* pReferer, const char* pBody, std::string& strAnswer, BOOL bFollow) {
  try {
    return RequestOnce(pSession, strServer, strPath, bBrowser, pReferer, pBody, strAnswer, bFollow, 0);
  } catch (const std::exception&) {
    SetText(strAnswer, kTextException);
    return WEB_ERR_EXCEPTION;
  }
}

// One hop of a request. nDepth counts the redirections already followed, and strAnswer is cleared
// at the start of each hop.
int CWebSocket::RequestOnce(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                            BOOL bBrowser, const char* pReferer, const char* pBody, std::string& strAnswer,
                            BOOL bFollow, int nDepth) {
  std::string scheme = "http", rest = strServer;
  const auto nSchemeEnd = strServer.find("://");
  if (nSchemeEnd != std::string::npos) {
    scheme = strServer.substr(0, nSchemeEnd);
    rest = strServer.substr(nSchemeEnd + 3);
  }
  scheme = Upper(scheme);
  // Splits "srv:8080" into host "srv" and port "8080". Without a colon the port text stays empty
  // and gets the scheme's default.
  const auto nColon = rest.find(':');
  const std::string host = rest.substr(0, nColon);
  std::string port = nColon == std::string::npos ? "" : rest.substr(nColon + 1);
  if (port.empty()) port = scheme == "HTTPS" ? "443" : "80";
  strAnswer.clear();
  const std::string referer = pReferer ? pReferer : "";
  // A refusal returns with the answer empty, since it was cleared above; ToText then supplies the
  // unknown-error text.
  if (scheme != "HTTP" || HasLineBreak(strServer) || HasLineBreak(strPath) || HasLineBreak(referer) || host.empty())
    return WEB_ERR_REFUSED;
  const int nPort = std::atoi(port.c_str());

  std::string request = pBody ? "POST " : "GET ";
  if (m_bProxy) request += scheme + "://" + host + ":" + port;
  request += strPath + " HTTP/1.1\r\n";
  request += (port == "80" || port == "443") ? "Host: " + host + "\r\n" : "Host: " + host + ":" + port + "\r\n";
  if (bBrowser) {
    request += "User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:5.0) Gecko/20100101 Firefox/5.0\r\n"
               "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
               "Accept-Language: zh-cn,zh;q=0.5\r\n"
               "Accept-Charset: GB2312,utf-8;q=0.7,*;q=0.7\r\n";
  }
  request += "Keep-Alive: 115\r\n";
  // The body is measured with strlen, so it ends at its first zero byte. An empty body still sends
  // "Content-Length: 0".
  if (pBody) request += "Content-Length: " + std::to_string(std::strlen(pBody)) + "\r\n";
  request += "Connection: keep-alive\r\n";
  if (pReferer) request += "Refer: " + referer + "\r\n";
  // The session gets the request before the blank line is added, because whatever follows that
  // line belongs to the body.
  if (pSession) pSession->GetCookieHeader(strServer, strPath, request);
  request += "\r\n";
  if (pBody) request += pBody;

  std::string raw;
  const int nExchange = m_bProxy ? Exchange(m_strProxyHost, m_nProxyPort, true, request, raw, strAnswer)
                                 : Exchange(host, nPort, false, request, raw, strAnswer);
  // Exchange has already put the failure text into strAnswer.
  if (nExchange != 0) return nExchange;

  // Exchange's reader is local to it, so the complete raw answer is read once more here. A
  // connection closed before the head was complete is noticed at this point.
  HttpAnswerReader reader;
  const auto* pRaw = reinterpret_cast<const BYTE*>(raw.data());
  reader.Feed(pRaw, static_cast<int>(raw.size()));
  if (!reader.HasHead()) {
    SetText(strAnswer, kTextNoHead);
    return WEB_ERR_NO_HEAD;
  }
  // Taking off 2 bytes drops the blank line but keeps the CRLF of the last header. A head of 25
  // bytes, "HTTP/1.1 200 OK", "A: b" and the blank line, leaves 23.
  const std::string header = raw.substr(0, static_cast<std::size_t>(reader.HeadLength() - 2));
  // Cookies are handed over before the status is looked at, so those that come with a redirection
  // or an error status reach the session too.
  if (pSession) pSession->ParseSetCookies(strServer, header);
  if (reader.Framing() == HttpFraming::Chunked) {
    const HttpChunks chunks = HttpAnswerReader::DecodeChunks(
        pRaw + reader.HeadLength(), static_cast<int>(raw.size()) - reader.HeadLength(), &strAnswer);
    // A body that ended before its last chunk also lands here. The text replaces the chunks
    // already decoded into strAnswer.
    if (chunks != HttpChunks::Complete) {
      SetText(strAnswer, kTextChunksB);
      return WEB_ERR_CHUNKS;
    }
  } else {
    // Bytes beyond the announced length are dropped: with a head of 100, a Content-Length of 50
    // and 160 bytes received, the body is bytes 100 to 149. The minimum keeps the end within what
    // was received.
    std::size_t nBodyEnd = raw.size();
    if (reader.Framing() == HttpFraming::Length)
      nBodyEnd = static_cast<std::size_t>(std::min<INT64>(reader.TotalLength(), static_cast<INT64>(raw.size())));
    strAnswer = raw.substr(static_cast<std::size_t>(reader.HeadLength()), nBodyEnd - reader.HeadLength());
  }
  const int nStatus = HttpAnswerReader::StatusCode(header);
  // Status 404 gives -11404, and a status line without a number gives -11000.
  const int nResult = nStatus >= 200 && nStatus <= 299 ? 0 : WEB_ERR_STATUS_BASE - nStatus;
  if (nStatus < 300 || nStatus > 399 || !bFollow) return nResult;
  // Redirection loops end after kMaxRedirects with the last redirection status.
  if (nDepth >= kMaxRedirects) return nResult;
  std::string location;
  // On this failure strAnswer still holds the body of the redirection answer, not a failure text.
  if (!HttpAnswerReader::HeaderValue(header, "Location", &location)) return WEB_ERR_NO_LOCATION;
  std::string server = strServer, path;
  if (location.find("://") == std::string::npos && !location.empty() && location[0] == '/') {
    path = location;
  } else {
    std::string prefix;
    std::string target = location;
    const auto nSep = location.find("://");
    if (nSep != std::string::npos) {
      prefix = location.substr(0, nSep + 3);
      target = location.substr(nSep + 3);
    }
    const auto nSlash = target.find('/');
    server = prefix + target.substr(0, nSlash);
    path = nSlash == std::string::npos ? "/" : target.substr(nSlash);
    if (path.empty() || path[0] != '/') path = "/" + path;
  }
  strAnswer.clear();
  // The next hop is a GET without a body, even after a POST, with this path as its referer.
  // strPath belongs to this call, so the pointer stays valid during the nested one. With a limit
  // of 10 redirections there are at most 11 exchanges.
  return RequestOnce(pSession, server, path, bBrowser, strPath.c_str(), nullptr, strAnswer, TRUE, nDepth + 1);
}

// Connects, sends and reads until the answer is complete. Returns 0 with the bytes in strRaw, or a
// negative number with the failure text in strAnswer.
int CWebSocket::Exchange(const std::string& strConnectHost, int nConnectPort, bool bProxy,
                         const std::string& strRequest, std::string& strRaw, std::string& strAnswer) {
  CPlexSock sock(m_pModel);
  sock.SetConnectTimeout(m_nConnectTimeout);
  sock.SetSendTimeout(m_nSendTimeout);
  sock.SetRecvTimeout(m_nRecvTimeout);
  int nResult = sock.Connect(strConnectHost.c_str(), static_cast<WORD>(nConnectPort));
  if (nResult < 0) {
    SetText(strAnswer, bProxy ? kTextProxyConnect : kTextServerConnect);
    return nResult;
  }
  nResult = sock.Send(strRequest.data(), static_cast<int>(strRequest.size()));
  if (nResult < 0) {
    SetText(strAnswer, kTextSend);
    return nResult;
  }
  // The buffer doubles when full, so that a large answer is not copied over and over.
  std::string buffer(kInitialBuffer, '\0');
  int nHeld = 0;
  HttpAnswerReader reader;
  for (;;) {
    // This test has to come before the buffer grows: at the limit there is no room left to add,
    // and the read below would ask for zero bytes. Doubling from 65536 reaches the 16 MiB limit in
    // 8 steps.
    if (nHeld >= kMaxAnswer) {
      m_nLastBufferSize = static_cast<int>(buffer.size());
      SetText(strAnswer, kTextTooLarge);
      return WEB_ERR_TOO_LARGE;
    }
    if (nHeld == static_cast<int>(buffer.size()))
      buffer.resize(std::min<std::size_t>(buffer.size() * 2, static_cast<std::size_t>(kMaxAnswer)));
    const int n = sock.Recv(&buffer[static_cast<std::size_t>(nHeld)], 1, static_cast<int>(buffer.size()) - nHeld);
    // An end of the stream is not judged here; RequestOnce finds out whether head and chunks are
    // complete.
    if (n == 0) break;
    if (n < 0) {
      // Without a length or chunks the body has no marked end, so a failed read after the head
      // counts as its end and the data so far is kept.
      if (reader.HasHead() && reader.Framing() == HttpFraming::Close) break;
      SetText(strAnswer, kTextRecv);
      return n;
    }
    nHeld += n;
    // The request asks for keep-alive, so the server may leave the connection open and the framing
    // has to tell when to stop. The reader gets the buffer from its start each time, as resizing
    // may have moved it.
    if (reader.Feed(reinterpret_cast<const BYTE*>(buffer.data()), nHeld)) {
      if (reader.Malformed()) {
        SetText(strAnswer, kTextChunksA);
        return WEB_ERR_CHUNKS;
      }
      break;
    }
  }
  m_nLastBufferSize = static_cast<int>(buffer.size());
  // Cuts off the unused zero bytes; the swap then hands over the data without copying it.
  buffer.resize(static_cast<std::size_t>(nHeld));
  strRaw.swap(buffer);
  return 0;
}

// Sends the browser headers and follows redirections.
int CWebSocket::Get(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                    const char* pReferer, std::string& strAnswer) {
  return Request(pSession, strServer, strPath, TRUE, pReferer, nullptr, strAnswer, TRUE);
}

// A null body becomes an empty one, because Request would otherwise send a GET.
int CWebSocket::Post(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                     const char* pReferer, const char* pBody, std::string& strAnswer) {
  return Request(pSession, strServer, strPath, TRUE, pReferer, pBody ? pBody : "", strAnswer, TRUE);
}

// Like Get, but without the browser headers.
int CWebSocket::GetPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                         const char* pReferer, std::string& strAnswer) {
  return Request(pSession, strServer, strPath, FALSE, pReferer, nullptr, strAnswer, TRUE);
}

// Like Post, including the null body turned into an empty one, but without the browser headers.
int CWebSocket::PostPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                          const char* pReferer, const char* pBody, std::string& strAnswer) {
  return Request(pSession, strServer, strPath, FALSE, pReferer, pBody ? pBody : "", strAnswer, TRUE);
}

// strText is cleared first, so it must not be the same string as strAnswer. An empty body counts
// as an error even with a good status, for example 204.
int CWebSocket::ToText(int nResult, const std::string& strAnswer, std::string& strText) const {
  strText.clear();
  if (nResult < 0) {
    strText = strAnswer.empty() ? kTextUnknown : strAnswer;
    return nResult;
  }
  if (strAnswer.empty()) {
    strText = kTextEmpty;
    return WEB_ERR_EMPTY;
  }
  strText = strAnswer;
  return 0;
}

// The answer goes to ToText by reference, so it is read only after Get has filled it, whatever the
// order in which the arguments are evaluated.
int CWebSocket::GetText(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                        const char* pReferer, std::string& strText) {
  std::string answer;
  return ToText(Get(pSession, strServer, strPath, pReferer, answer), answer, strText);
}

int CWebSocket::PostText(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                         const char* pReferer, const char* pBody, std::string& strText) {
  std::string answer;
  return ToText(Post(pSession, strServer, strPath, pReferer, pBody, answer), answer, strText);
}

int CWebSocket::GetTextPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                             const char* pReferer, std::string& strText) {
  std::string answer;
  return ToText(GetPlain(pSession, strServer, strPath, pReferer, answer), answer, strText);
}

int CWebSocket::PostTextPlain(CWebSession* pSession, const std::string& strServer, const std::string& strPath,
                              const char* pReferer, const char* pBody, std::string& strText) {
  std::string answer;
  return ToText(PostPlain(pSession, strServer, strPath, pReferer, pBody, answer), answer, strText);
}
