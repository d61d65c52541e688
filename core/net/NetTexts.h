#pragma once
// Error and state texts of the network framework from the current language pack, with a
// built-in wording for ids the pack does not carry.

#include "clib/ClibTypes.h"

enum : WORD {
  NETTEXT_NO_SOCKET = 20090,
  NETTEXT_CONNECT_TARGET = 20091,
  NETTEXT_CONNECT_RELAY = 20092,
  NETTEXT_CONNECT_PROXY = 20093,
  NETTEXT_BAD_HOP_TYPE = 20094,
  NETTEXT_HTTP_CONNECT = 20095,
  NETTEXT_SOCKS4 = 20096,
  NETTEXT_SOCKS4A = 20097,
  NETTEXT_SOCKS5 = 20098,
  NETTEXT_RELAY = 20099,
  NETTEXT_PROBE_SEND = 20100,
  NETTEXT_PROBE_RECV = 20101,
  // Skep peers: 20190 + framework index; 20261-20291 texts of the indexes the model formats.
  NETTEXT_SKEP_FIRST = 20261,
  NETTEXT_SKEP_UNKNOWN = 20291,
  NETTEXT_SKEP_PORT = 20300,
  NETTEXT_SKEP_TIMER = 20302,
};

// Copies the text, cut to the buffer; nothing for a null buffer or a size of 0.
void LoadNetText(WORD wId, LPSTR lpszBuffer, int nSize);
