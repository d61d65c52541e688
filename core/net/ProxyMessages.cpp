/*
 * Composes the request bytes of HTTP CONNECT, SOCKS4, SOCKS4A, SOCKS5 and relay handshakes and
 * judges the proxies' replies, without touching a socket or keeping state between calls. A caller
 * sends what a builder wrote, gathers the answer in its own buffer and hands that buffer from its
 * start to the matching reader until the result is no longer NeedMore. Readers first set
 * *pnConsumed to 0 and raise it only once a whole reply is present, so bytes behind the reply stay
 * with the caller as tunnel data. For SOCKS5 the order is greeting, pair, optional user and
 * password with another pair, then connect.
 */
#include "net/ProxyMessages.h"

#include "clib/ClibAddress.h"
#include "clib/ClibAscii.h"
#include "clib/ClibTextCodec.h"
#include "foundation/Secret.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

using clib::detail::AsciiLowered;

namespace {

// Null counts as an empty text, so the builders can take optional strings without a check of their
// own.
std::size_t SafeLength(LPCSTR p) { return p ? std::strlen(p) : 0; }

// A reply's bytes as text in ASCII lower case, for finding its words in any case.
std::string LoweredBytes(const BYTE* pData, int nLength) {
  return AsciiLowered(std::string_view(reinterpret_cast<const char*>(pData), static_cast<std::size_t>(nLength)));
}

// Writes the port high byte first, as SOCKS wants it, whatever the machine's byte order: 1080 is
// 0x0438 and becomes 04 38.
void PutPort(BYTE* p, WORD nPort) {
  p[0] = static_cast<BYTE>(nPort >> 8);
  p[1] = static_cast<BYTE>(nPort & 0xFF);
}

// "host:port" with brackets for an IPv6 host, then the tail.
int FormatHostLine(char* pBuffer, int nSize, LPCSTR lpszVerb, LPCSTR lpszHost, WORD nPort, LPCSTR lpszTail) {
  const char* pHost = lpszHost ? lpszHost : "";
  const auto nBuffer = static_cast<std::size_t>(nSize);
  // A colon inside the host can only mean an IPv6 literal here, so the host must come without its
  // port. "::1" with port 443 gives "[::1]:443".
  const int n = std::strchr(pHost, ':')
      ? std::snprintf(pBuffer, nBuffer, "%s [%s]:%d %s", lpszVerb, pHost, nPort, lpszTail)
      : std::snprintf(pBuffer, nBuffer, "%s %s:%d %s", lpszVerb, pHost, nPort, lpszTail);
  // snprintf returns the length the full text would have had, without the terminator, so n >=
  // nSize means the line was cut. A cut line counts as a failure and gives 0.
  return n < 0 || n >= nSize ? 0 : n;
}

// Strips spaces only, not tabs. A text of nothing but spaces becomes empty; without that early
// return, first would be npos and substr would throw.
std::string TrimSpaces(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

int BuildSocks4Request(BYTE* pBuffer, int nSize, BYTE nCommand, WORD nPort, const BYTE abIP[16], LPCSTR lpszUserId) {
  const std::size_t nUser = SafeLength(lpszUserId);
  // Eight fixed bytes, the user id and its closing zero. The check below wants nSize greater than
  // this length, so an empty user id needs a buffer of at least 10 bytes.
  const std::size_t nLength = 9 + nUser;
  if (pBuffer == nullptr || nSize <= 8 || nLength >= static_cast<std::size_t>(nSize)) return 0;
  pBuffer[0] = 4;
  pBuffer[1] = nCommand;
  PutPort(pBuffer + 2, nPort);
  CLIB_IP ip{};
  if (abIP) std::memcpy(ip.b, abIP, 16);
  // The 16-byte address is reduced to IPv4 and already has the wire's byte order, so its four
  // bytes are copied without swapping.
  const DWORD dwIP = clibIPToIPv4(ip);  // network byte order
  std::memcpy(pBuffer + 4, &dwIP, 4);
  if (nUser) std::memcpy(pBuffer + 8, lpszUserId, nUser);
  pBuffer[8 + nUser] = 0;
  return static_cast<int>(nLength);
}

int BuildSocks4HostRequest(BYTE* pBuffer, int nSize, BYTE nCommand, WORD nPort, LPCSTR lpszHost, LPCSTR lpszUserId) {
  const std::size_t nUser = SafeLength(lpszUserId), nHost = SafeLength(lpszHost);
  // Eight fixed bytes plus two zero-terminated texts. User "joe" and host "example.org" give 10 +
  // 3 + 11 = 24, with the host starting at offset 9 + 3 = 12.
  const std::size_t nLength = 10 + nUser + nHost;
  if (pBuffer == nullptr || nSize <= 8 || nLength >= static_cast<std::size_t>(nSize)) return 0;
  pBuffer[0] = 4;
  pBuffer[1] = nCommand;
  PutPort(pBuffer + 2, nPort);
  pBuffer[4] = pBuffer[5] = pBuffer[6] = 0;
  pBuffer[7] = 1;
  if (nUser) std::memcpy(pBuffer + 8, lpszUserId, nUser);
  pBuffer[8 + nUser] = 0;
  if (nHost) std::memcpy(pBuffer + 9 + nUser, lpszHost, nHost);
  pBuffer[9 + nUser + nHost] = 0;
  return static_cast<int>(nLength);
}

int BuildSocks5Greeting(BYTE* pBuffer, int nSize, int nMethods, const BYTE* pMethods) {
  // The method count travels in one byte, hence the limit of 255. A message that fills the buffer
  // exactly is accepted, and pMethods is not read when the count is 0.
  if (pBuffer == nullptr || nMethods < 0 || nMethods > 255 || 2 + nMethods > nSize) return 0;
  pBuffer[0] = 5;
  pBuffer[1] = static_cast<BYTE>(nMethods);
  if (nMethods) std::memcpy(pBuffer + 2, pMethods, static_cast<std::size_t>(nMethods));
  return 2 + nMethods;
}

int BuildSocks5UserPass(BYTE* pBuffer, int nSize, LPCSTR lpszUser, LPCSTR lpszPassword) {
  // Each length goes into a single byte, so longer texts are cut to their first 255 bytes.
  const std::size_t nUser = std::min<std::size_t>(SafeLength(lpszUser), 255);
  const std::size_t nPass = std::min<std::size_t>(SafeLength(lpszPassword), 255);
  // The first test also stops a negative nSize, which max turns into 0. The second one relies on
  // that, because its plain cast would make a negative size look huge.
  if (pBuffer == nullptr || nUser + nPass + 1 >= static_cast<std::size_t>(std::max(nSize, 0)) ||
      3 + nUser + nPass > static_cast<std::size_t>(nSize))
    return 0;
  pBuffer[0] = 1;
  pBuffer[1] = static_cast<BYTE>(nUser);
  if (nUser) std::memcpy(pBuffer + 2, lpszUser, nUser);
  pBuffer[2 + nUser] = static_cast<BYTE>(nPass);
  if (nPass) std::memcpy(pBuffer + 3 + nUser, lpszPassword, nPass);
  return static_cast<int>(3 + nUser + nPass);
}

int BuildSocks5Connect(BYTE* pBuffer, int nSize, BYTE nCommand, BYTE nAddrType, const void* lpAddress, WORD nPort) {
  if (pBuffer == nullptr || lpAddress == nullptr) return 0;
  std::size_t nAddr;
  if (nAddrType == SOCKS5_ATYP_IPV4)
    nAddr = 4;
  else if (nAddrType == SOCKS5_ATYP_IPV6)
    nAddr = 16;
  else if (nAddrType == SOCKS5_ATYP_NAME)
    nAddr = std::strlen(static_cast<const char*>(lpAddress));
  else
    return 0;
  // A name is preceded by one length byte, so only 1 to 255 characters can be expressed.
  if (nAddrType == SOCKS5_ATYP_NAME && (nAddr == 0 || nAddr > 255)) return 0;
  // Four header bytes, the address and two port bytes, with one more for a name's length: 10 for
  // IPv4, 22 for IPv6, and 6 + 11 + 1 = 18 for "example.org".
  const std::size_t nLength = 6 + nAddr + (nAddrType == SOCKS5_ATYP_NAME ? 1 : 0);
  if (nLength > static_cast<std::size_t>(std::max(nSize, 0))) return 0;
  pBuffer[0] = 5;
  pBuffer[1] = nCommand;
  pBuffer[2] = 0;
  pBuffer[3] = nAddrType;
  BYTE* p = pBuffer + 4;
  if (nAddrType == SOCKS5_ATYP_NAME) *p++ = static_cast<BYTE>(nAddr);
  // Numeric addresses are copied as they are and must already be in network byte order. A name
  // goes without its terminator, since the length byte in front delimits it.
  std::memcpy(p, lpAddress, nAddr);
  PutPort(p + nAddr, nPort);
  return static_cast<int>(nLength);
}

int BuildHttpConnectRequest(char* pBuffer, int nSize, LPCSTR lpszHost, WORD nPort, BOOL bAuth, LPCSTR lpszUser,
                            LPCSTR lpszPassword) {
  if (pBuffer == nullptr || nSize <= 0) return 0;
  const int nMax = std::min(nSize, 2048);
  int n = FormatHostLine(pBuffer, nMax, "CONNECT", lpszHost, nPort, "HTTP/1.1\r\n");
  if (n == 0) return 0;
  if (bAuth) {
    platform::Secret<char[128]> credentials;
    platform::Secret<char[200]> encoded;
    const int nCred = std::snprintf(credentials.get(), sizeof(credentials.get()), "%s:%s", lpszUser ? lpszUser : "",
                                    lpszPassword ? lpszPassword : "");
    // snprintf reports the uncut length, so min keeps the encoder within the 127 characters the
    // buffer can hold. Those encode to at most 172 characters, which fit into 200.
    const int nEncoded = clibBase64Encode(credentials.get(), std::min<int>(nCred, 127), encoded.get(),
                                          static_cast<int>(sizeof(encoded.get())));
    if (nEncoded > 0) {
      const int nAdd = std::snprintf(pBuffer + n, static_cast<std::size_t>(nMax - n),
                                     "Proxy-Authorization: Basic %s\r\n", encoded.get());
      if (nAdd < 0 || nAdd >= nMax - n) return 0;
      n += nAdd;
    }
  }
  // Room is needed for the empty line that ends the headers and for the terminator, three bytes in
  // all, so n + 3 must not exceed nMax.
  if (n + 2 >= nMax) return 0;
  pBuffer[n++] = '\r';
  pBuffer[n++] = '\n';
  pBuffer[n] = 0;
  return n;
}

int BuildRelayRequest(char* pBuffer, int nSize, int nType, LPCSTR lpszHost, WORD nPort) {
  if (pBuffer == nullptr || nSize <= 0) return 0;
  return FormatHostLine(pBuffer, std::min(nSize, 2048), nType == PROXY_RELAY_PROXYTO ? "PROXYTO" : "CONNECT", lpszHost,
                        nPort, "HTTP/1.1\r\nUser-Agent: ZevuD/0.1\r\n\r\n");
}

// The bound i + 4 <= nLength keeps all four reads inside the data, so fewer than four bytes give
// -1. Callers add 4 to the result to step over the mark.
int FindBlankLine(const BYTE* pData, int nLength, int nFrom) {
  for (int i = std::max(nFrom, 0); i + 4 <= nLength; ++i)
    if (pData[i] == '\r' && pData[i + 1] == '\n' && pData[i + 2] == '\r' && pData[i + 3] == '\n') return i;
  return -1;
}

ProxyReply ReadHttpConnectReply(const BYTE* pData, int nLength, int* pnConsumed) {
  *pnConsumed = 0;
  const int nEnd = FindBlankLine(pData, std::min(nLength, kProxyReplyMax));
  // With no end mark among the first kProxyReplyMax bytes, waiting for more cannot help, so the
  // reply is given up instead of asking for more forever.
  if (nEnd < 0) return nLength >= kProxyReplyMax ? ProxyReply::Overflow : ProxyReply::NeedMore;
  *pnConsumed = nEnd + 4;
  return LoweredBytes(pData, nEnd).find("200 connection established") != std::string::npos ? ProxyReply::Accepted
                                                                                           : ProxyReply::Refused;
}

ProxyReply ReadRelayReply(const BYTE* pData, int nLength, int* pnConsumed, RELAY_INFO* pInfo) {
  *pnConsumed = 0;
  if (pInfo) *pInfo = RELAY_INFO{};
  // The search covers one byte more than kProxyReplyMax. Accordingly 4095 bytes without a blank
  // line still give NeedMore here, and Overflow starts at 4096.
  const int nLimit = std::min(nLength, kProxyReplyMax + 1);
  const int nStatusEnd = FindBlankLine(pData, nLimit);
  if (nStatusEnd < 0) return nLength > kProxyReplyMax ? ProxyReply::Overflow : ProxyReply::NeedMore;
  const int nInfoEnd = FindBlankLine(pData, nLimit, nStatusEnd + 4);
  // The second blank line closes the information block. When it is not in the data, the reply ends
  // with the status block and pInfo stays zeroed.
  const int nEnd = nInfoEnd >= 0 ? nInfoEnd : nStatusEnd;
  if (nInfoEnd >= 0 && pInfo) {
    const std::string info(reinterpret_cast<const char*>(pData) + nStatusEnd + 4,
                           static_cast<std::size_t>(nInfoEnd - nStatusEnd - 4));
    std::size_t start = 0;
    while (start <= info.size()) {
      auto end = info.find("\r\n", start);
      if (end == std::string::npos) end = info.size();
      const std::string line = info.substr(start, end - start);
      // Splitting at the first colon keeps later ones in the value, so "IP: ::1" yields the key
      // "ip" and the value "::1".
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string key = TrimSpaces(line.substr(0, colon));
        const std::string value = TrimSpaces(line.substr(colon + 1));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "ip") std::snprintf(pInfo->szIP, sizeof(pInfo->szIP), "%s", value.c_str());
        if (key == "port") pInfo->nPort = std::atoi(value.c_str());
      }
      // For the last line end equals info.size(), so start moves past the size and the loop ends.
      start = end + 2;
    }
  }
  int nConsumed = nEnd + 4;
  // A reply that does not begin with "http/" in any case counts five more bytes as consumed,
  // limited below to the bytes present.
  if (nLength < 5 || LoweredBytes(pData, 5) != "http/") nConsumed += 5;
  *pnConsumed = std::min(nConsumed, nLength);
  return LoweredBytes(pData, nEnd).find("200 connection established") != std::string::npos ? ProxyReply::Accepted
                                                                                           : ProxyReply::Refused;
}

ProxyReply ReadSocks4Reply(const BYTE* pData, int nLength, int* pnConsumed) {
  *pnConsumed = 0;
  // Nothing is judged before all 8 bytes are there; a refusal consumes them just as a grant does.
  if (nLength < 8) return ProxyReply::NeedMore;
  *pnConsumed = 8;
  return pData[1] == 90 ? ProxyReply::Accepted : ProxyReply::Refused;
}

// Accepted only says that both bytes have arrived. The caller must judge *pnValue itself, and on
// NeedMore it is left unset.
ProxyReply ReadSocks5Pair(const BYTE* pData, int nLength, int* pnConsumed, int* pnValue) {
  *pnConsumed = 0;
  if (nLength < 2) return ProxyReply::NeedMore;
  *pnConsumed = 2;
  *pnValue = pData[1];
  return ProxyReply::Accepted;
}

ProxyReply ReadSocks5ConnectReply(const BYTE* pData, int nLength, int* pnConsumed) {
  *pnConsumed = 0;
  // Ten bytes make it possible to read the address type at offset 3 and a name's length at offset
  // 4.
  if (nLength < 10) return ProxyReply::NeedMore;
  if (pData[3] == SOCKS5_ATYP_IPV6) {
    if (nLength < 22) return ProxyReply::NeedMore;
    *pnConsumed = 22;
    return pData[1] == 0 ? ProxyReply::Unsupported : ProxyReply::Refused;
  }
  // A bound address given as a name is length-prefixed; taking it as 10 bytes would leave
  // the rest of it in front of the target's first bytes.
  int nReply = 10;
  // Seven is four header bytes, the length byte and two port bytes, so a bound name of 11
  // characters makes a reply of 18 bytes.
  if (pData[3] == SOCKS5_ATYP_NAME) nReply = 7 + pData[4];
  if (nLength < nReply) return ProxyReply::NeedMore;
  *pnConsumed = nReply;
  return pData[1] == 0 ? ProxyReply::Accepted : ProxyReply::Refused;
}
