#pragma once
// The bytes of the proxy handshakes: request builders and readers of the proxies' replies.
// Builders write into (buffer, size) and return the message length, or 0 when it would not
// fit. Readers look only at the bytes given and never past them.

#include "clib/ClibTypes.h"

enum : int {
  PROXY_NONE = 0,
  PROXY_HTTP = 1,
  PROXY_SOCKS4 = 2,
  PROXY_SOCKS4A = 3,
  PROXY_SOCKS5 = 4,
  PROXY_RELAY_CONNECT = 5,
  PROXY_RELAY_PROXYTO = 6,
};

enum : int {
  SOCKS5_ATYP_IPV4 = 1,
  SOCKS5_ATYP_NAME = 3,
  SOCKS5_ATYP_IPV6 = 4,
};

// Replies longer than this before their end mark are refused.
constexpr int kProxyReplyMax = 4095;

int BuildSocks4Request(BYTE* pBuffer, int nSize, BYTE nCommand, WORD nPort, const BYTE abIP[16], LPCSTR lpszUserId);
int BuildSocks4HostRequest(BYTE* pBuffer, int nSize, BYTE nCommand, WORD nPort, LPCSTR lpszHost, LPCSTR lpszUserId);
int BuildSocks5Greeting(BYTE* pBuffer, int nSize, int nMethods, const BYTE* pMethods);
int BuildSocks5UserPass(BYTE* pBuffer, int nSize, LPCSTR lpszUser, LPCSTR lpszPassword);
// lpAddress: 4 bytes (IPv4), 16 bytes (IPv6) or a host name text (type 3).
int BuildSocks5Connect(BYTE* pBuffer, int nSize, BYTE nCommand, BYTE nAddrType, const void* lpAddress, WORD nPort);
// CONNECT host:port with Basic credentials when bAuth and the credentials give a text.
int BuildHttpConnectRequest(char* pBuffer, int nSize, LPCSTR lpszHost, WORD nPort, BOOL bAuth, LPCSTR lpszUser,
                            LPCSTR lpszPassword);
// CONNECT (type 5) or PROXYTO (type 6) in the relay's request form.
int BuildRelayRequest(char* pBuffer, int nSize, int nType, LPCSTR lpszHost, WORD nPort);

// Offset of the first "\r\n\r\n" at or after nFrom, or -1.
int FindBlankLine(const BYTE* pData, int nLength, int nFrom = 0);

enum class ProxyReply { NeedMore, Accepted, Refused, Overflow, Unsupported };

// HTTP CONNECT: the header block must contain "200 connection established" (any case).
ProxyReply ReadHttpConnectReply(const BYTE* pData, int nLength, int* pnConsumed);
// Relay: a status block, optionally an information block with "IP" and "Port" lines.
struct RELAY_INFO {
  char szIP[64];
  int nPort;
};
ProxyReply ReadRelayReply(const BYTE* pData, int nLength, int* pnConsumed, RELAY_INFO* pInfo);
// SOCKS4/4A: 8 bytes, byte 1 = 90 granted.
ProxyReply ReadSocks4Reply(const BYTE* pData, int nLength, int* pnConsumed);
// SOCKS5 method choice or user/password status: 2 bytes; *pnValue gets byte 1.
ProxyReply ReadSocks5Pair(const BYTE* pData, int nLength, int* pnConsumed, int* pnValue);
// SOCKS5 connect reply: 10 bytes, 22 for an IPv6 bound address (Unsupported on success),
// 7 + the name length for a bound name.
ProxyReply ReadSocks5ConnectReply(const BYTE* pData, int nLength, int* pnConsumed);
