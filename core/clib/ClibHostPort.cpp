#include "clib/ClibHostPort.h"

#include "clib/ClibBlanks.h"
#include "clib/ClibCopyCut.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kHostPortMax = 2047;

using clib::detail::CopyCut;
using clib::detail::IsBlank;
using clib::detail::TrimBlanks;

template <size_t N>
void Field(char (&out)[N], const std::string& s) {
  CopyCut(s, out, static_cast<int>(N));
}

// Scheme text ("https://") and the rest; "http://" when the URL names none.
void SplitScheme(const std::string& url, std::string& scheme, std::string& rest) {
  size_t at = url.find("://");
  if (at == std::string::npos) {
    scheme = "http://";
    rest = url;
    return;
  }
  scheme = url.substr(0, at + 3);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  rest = url.substr(at + 3);
}

std::string PreparedUrl(LPCSTR lpszUrl) {
  std::string url = lpszUrl;
  if (url.size() > static_cast<size_t>(CLIB_URL::kUrlMax)) url.resize(CLIB_URL::kUrlMax);
  return TrimBlanks(url);
}

WORD DefaultPort(const std::string& scheme) {
  if (strcasecmp(scheme.c_str(), "ftp://") == 0) return 21;
  if (strcasecmp(scheme.c_str(), "http://") == 0) return 80;
  if (strcasecmp(scheme.c_str(), "https://") == 0) return 443;
  if (strcasecmp(scheme.c_str(), "ssh://") == 0) return 22;
  return 1080;
}

}  // namespace

void clibSplitHostPortText(LPCSTR lpszText, int nLength, LPCSTR* ppHost, int* pnHost, LPCSTR* ppPort, int* pnPort,
                           BOOL bKeepBrackets) {
  LPCSTR host = nullptr, port = nullptr;
  int hostLen = 0, portLen = 0;
  if (lpszText) {
    int len = nLength < 0 ? static_cast<int>(std::strlen(lpszText)) : nLength;
    int i = 0;
    while (i < len && lpszText[i] == ' ') ++i;
    if (i < len && lpszText[i] == '[') {
      const void* close = std::memchr(lpszText + i, ']', static_cast<size_t>(len - i));
      if (close) {
        int c = static_cast<int>(static_cast<LPCSTR>(close) - lpszText);
        host = bKeepBrackets ? lpszText + i : lpszText + i + 1;
        hostLen = bKeepBrackets ? c - i + 1 : c - i - 1;
        if (std::memchr(lpszText + c, ':', static_cast<size_t>(len - c)) && c + 2 <= len) {
          port = lpszText + c + 2;
          portLen = len - c - 2;
        }
      }
    } else if (i < len) {
      const void* colon = std::memchr(lpszText + i, ':', static_cast<size_t>(len - i));
      int c = colon ? static_cast<int>(static_cast<LPCSTR>(colon) - lpszText) : len;
      host = lpszText + i;
      hostLen = c - i;
      if (colon) {
        port = lpszText + c + 1;
        portLen = len - c - 1;
      }
    }
  }
  if (hostLen <= 0) {
    host = nullptr;
    hostLen = 0;
  }
  if (portLen <= 0) {
    port = nullptr;
    portLen = 0;
  }
  if (ppHost) *ppHost = host;
  if (pnHost) *pnHost = hostLen;
  if (ppPort) *ppPort = port;
  if (pnPort) *pnPort = portLen;
}

void clibSplitHostPortInPlace(LPSTR lpszText, LPSTR* ppHost, LPSTR* ppPort, BOOL bKeepBrackets) {
  LPCSTR host, port;
  int hostLen, portLen;
  clibSplitHostPortText(lpszText, -1, &host, &hostLen, &port, &portLen, bKeepBrackets);
  auto trim = [](LPSTR p, int n) -> LPSTR {
    if (!p) return nullptr;
    p[n] = '\0';
    while (IsBlank(*p)) ++p;
    size_t e = std::strlen(p);
    while (e > 0 && IsBlank(p[e - 1])) p[--e] = '\0';
    return p;
  };
  // The port is cut first: the host's terminator may be the port's separator.
  LPSTR p = trim(const_cast<LPSTR>(port), portLen);
  LPSTR h = trim(const_cast<LPSTR>(host), hostLen);
  if (ppHost) *ppHost = h;
  if (ppPort) *ppPort = p;
}

void clibSplitHostPortBuf(LPCSTR lpszText, LPSTR lpszHost, int nHostSize, LPSTR lpszPort, int nPortSize,
                          BOOL bKeepBrackets) {
  CopyCut("", lpszHost, nHostSize);
  CopyCut("", lpszPort, nPortSize);
  if (!lpszText) return;
  std::string text = lpszText;
  if (text.size() > kHostPortMax) text.resize(kHostPortMax);
  LPCSTR host, port;
  int hostLen, portLen;
  clibSplitHostPortText(text.c_str(), -1, &host, &hostLen, &port, &portLen, bKeepBrackets);
  if (host) CopyCut(TrimBlanks(std::string(host, static_cast<size_t>(hostLen))), lpszHost, nHostSize);
  if (port) CopyCut(TrimBlanks(std::string(port, static_cast<size_t>(portLen))), lpszPort, nPortSize);
}

void clibSplitHostPort(LPCSTR lpszText, TClibStr& strHost, TClibStr& strPort, BOOL bKeepBrackets) {
  strHost = "";
  strPort = "";
  if (!lpszText) return;
  char buf[kHostPortMax + 1];
  std::snprintf(buf, sizeof(buf), "%s", lpszText);
  LPSTR host = nullptr, port = nullptr;
  clibSplitHostPortInPlace(buf, &host, &port, bKeepBrackets);
  strHost = host ? host : "";
  strPort = port ? port : "";
  strHost.TrimLeft();
  strHost.TrimRight();
  strHost.MakeLower();
}

int clibGetUrlScheme(LPCSTR lpszUrl, LPSTR lpszScheme, int nSize) {
  if (!lpszUrl) return -1;
  std::string scheme, rest;
  SplitScheme(PreparedUrl(lpszUrl), scheme, rest);
  CopyCut(scheme, lpszScheme, nSize);
  return 0;
}

int clibParseUrl(LPCSTR lpszUrl, CLIB_URL* pUrl) {
  if (!lpszUrl || !pUrl) return -1;
  std::memset(pUrl, 0, sizeof(*pUrl));
  std::string scheme, rest;
  SplitScheme(PreparedUrl(lpszUrl), scheme, rest);
  Field(pUrl->szScheme, scheme);
  // Credentials end at an '@' of the authority only: one in the path ("/a@b") belongs to
  // the path, and the host is the one before it.
  size_t at = rest.find('@');
  if (at != std::string::npos && at > rest.find('/')) at = std::string::npos;
  if (at != std::string::npos) {
    pUrl->bHasCredentials = 1;
    std::string cred = rest.substr(0, at);
    size_t colon = cred.find(':');
    if (colon != std::string::npos && colon != 0) {
      Field(pUrl->szUserName, cred.substr(0, colon));
      Field(pUrl->szPassword, cred.substr(colon + 1));
    } else {
      Field(pUrl->szUserName, cred);
    }
    rest = rest.substr(at + 1);
  }
  size_t slash = rest.find('/');
  std::string hostPart = rest.substr(0, slash);
  if (hostPart.size() > 255) hostPart.resize(255);
  char port[kHostPortMax + 1];
  clibSplitHostPortBuf(hostPart.c_str(), pUrl->szHost, sizeof(pUrl->szHost), port, sizeof(port), FALSE);
  long n = 0;
  for (const char* p = port; *p >= '0' && *p <= '9' && n <= 65535; ++p) n = n * 10 + (*p - '0');
  pUrl->nPort = n > 0 && n <= 65535 ? static_cast<WORD>(n) : DefaultPort(scheme);
  std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
  size_t hash = path.find('#');
  if (hash != std::string::npos) {
    Field(pUrl->szFragment, path.substr(hash));
    path.resize(hash);
  }
  if (path.empty()) {
    Field(pUrl->szPath, "/");
    return 0;
  }
  Field(pUrl->szPath, path);
  size_t last = path.rfind('/');
  Field(pUrl->szDirectory, path.substr(0, last + 1));
  Field(pUrl->szFileName, path.substr(last + 1));
  return 0;
}

BOOL clibIsWebUrl(LPCSTR lpszText) {
  if (!lpszText) return FALSE;
  std::string t = TrimBlanks(lpszText);
  for (LPCSTR prefix : {"ftp://", "http://", "https://"})
    if (strncasecmp(t.c_str(), prefix, std::strlen(prefix)) == 0) return TRUE;
  return FALSE;
}
