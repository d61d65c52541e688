#include "net/NetTexts.h"

#include "docs/CMLangMngr.h"

#include <cstdio>

namespace {

const char* BuiltInText(WORD wId) {
  switch (wId) {
  case NETTEXT_NO_SOCKET: return "No socket for the connection";
  case NETTEXT_CONNECT_TARGET: return "Connecting to the server failed";
  case NETTEXT_CONNECT_RELAY: return "Connecting to the relay failed";
  case NETTEXT_CONNECT_PROXY: return "Connecting to the proxy failed";
  case NETTEXT_BAD_HOP_TYPE: return "Unknown proxy type";
  case NETTEXT_HTTP_CONNECT: return "HTTP proxy handshake failed";
  case NETTEXT_SOCKS4: return "SOCKS4 proxy handshake failed";
  case NETTEXT_SOCKS4A: return "SOCKS4A proxy handshake failed";
  case NETTEXT_SOCKS5: return "SOCKS5 proxy handshake failed";
  case NETTEXT_RELAY: return "Relay handshake failed";
  case NETTEXT_PROBE_SEND: return "Sending the probe failed";
  case NETTEXT_PROBE_RECV: return "Receiving the probe answer failed";
  default: return "";
  }
}

}  // namespace

void LoadNetText(WORD wId, LPSTR lpszBuffer, int nSize) {
  if (lpszBuffer == nullptr || nSize <= 0) return;
  const char* pText = CMLangMngr::GetString(nullptr, wId);
  if (pText == nullptr || *pText == 0) pText = BuiltInText(wId);
  std::snprintf(lpszBuffer, static_cast<std::size_t>(nSize), "%s", pText);
}
