#pragma once
// The options of a Skep peer, copied from the model's defaults into every new peer.

#include "clib/ClibTypes.h"

struct SKEP_PEER_OPT {
  BYTE m_bLinger = 0;
  BYTE m_bReuseAddr = 0;
  BYTE m_bNoDelay = 1;
  BYTE m_bTcpFlag4 = 0;
  LONG m_nSendBuf = 16384;
  LONG m_nRecvBuf = 65536;
  LONG m_nSendChunk = -1;  // most bytes given to one send; -1: no limit
  LONG m_nRecvChunk = -1;  // most bytes asked of one receive; -1: no limit
  LONG m_nCompressMode = 0;
  LONG m_nCompressThreshold = 1024;
  LONG m_naProxyType[2] = {0, 0};
  char m_szProxyServer[2][64] = {};
  WORD m_wProxyPort[2] = {80, 80};
  BYTE m_bProxyAuth[2] = {0, 0};
  char m_szProxyUser[2][32] = {};
  char m_szProxyPassword[2][32] = {};
  char m_szDomain[128] = {};
  BYTE m_bProxyDns = 1;
  char m_szExclusion[260] = {};
  LONG m_nPeerOption = 1;
  LONG m_nConnectTimeout = 10000;
  LONG m_nBalanceTimeout = 8000;
  // Milliseconds a transaction may wait for its answer, and a begun frame for its next bytes;
  // checked once a second, so a time-out fires up to a second late. 0: no checks for the peer.
  LONG m_nTransTimeout = 10000;
};
