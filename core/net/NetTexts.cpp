/*
 * Supplies message texts by number: the language pack is asked first, and a built-in English table
 * fills in when it has no text or an empty one.
 */
#include "net/NetTexts.h"

#include "docs/CMLangMngr.h"

#include <cstdio>

namespace {

// Returns string literals, never null, so the result needs no freeing and can be formatted
// directly.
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
  case NETTEXT_SKEP_FIRST + 5: return "Connection closed";
  case NETTEXT_SKEP_FIRST + 12: return "Bad frame from the server";
  case NETTEXT_SKEP_FIRST + 13: return "Not connected";
  case NETTEXT_SKEP_FIRST + 14: return "Request header could not be built";
  case NETTEXT_SKEP_FIRST + 19: return "Request cancelled";
  case NETTEXT_SKEP_FIRST + 20: return "Request timed out";
  case NETTEXT_SKEP_FIRST + 22: return "Out of buffer memory";
  case 20284: return "SSL connections are not supported";
  case NETTEXT_SKEP_UNKNOWN: return "Unknown communication error";
  case NETTEXT_SKEP_PORT: return "Cannot create the completion port";
  case NETTEXT_SKEP_TIMER: return "Cannot start the timer thread";
  default:
    // Ids from 20261 to 20290 without wording of their own share this general text; 20291 has its
    // own case above. Other unknown ids give an empty string.
    if (wId >= NETTEXT_SKEP_FIRST && wId < NETTEXT_SKEP_UNKNOWN) return "Communication error";
    return "";
  }
}

}  // namespace

void LoadNetText(WORD wId, LPSTR lpszBuffer, int nSize) {
  if (lpszBuffer == nullptr || nSize <= 0) return;
  const char* pText = CMLangMngr::GetString(nullptr, wId);
  if (pText == nullptr || *pText == 0) pText = BuiltInText(wId);
  // The text is passed as an argument, not as the format, so a percent sign in a language pack is
  // copied literally. A text that is too long is cut and still terminated.
  std::snprintf(lpszBuffer, static_cast<std::size_t>(nSize), "%s", pText);
}
