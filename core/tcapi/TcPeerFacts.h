#pragma once
// What a TC client reports about the connection it runs on: addresses, the site, the proxy
// hop, the server's information and the tunnel and security modes. The TC peer fills the
// record (through ITcPeerFacts); the client's machine information and session document
// read it, so they work the same for a real peer and for a recorded one.

#include "clib/ClibAddress.h"
#include "clib/ClibTypes.h"

struct TC_PEER_FACTS {
  CLIB_IP localIp = {};
  CLIB_IP inetIp = {};  // the best internet address the servers reported
  WORD wInetPort = 0;
  BYTE abLocalMac[6] = {};
  char szAddrText[128] = {};  // local address and port, then the remote ones
  char szConnectText[260] = {};
  int nConnectMode = 0;  // 3: through the SSL provider
  BYTE bOwnCipher = 0;  // the program's own encryption is in use
  BYTE bProviderPlus = 0;  // the provider's "GMSSL+" is in use
  char szDestName[260] = {};
  char szDestHost[260] = {};
  WORD wDestPort = 0;
  char szOemQstag[64] = {};
  char szServDesc[260] = {};
  int nProxyType = 0;
  char szProxyServer[64] = {};
  WORD wProxyPort = 0;
  BYTE bProxyAuthorization = 0;
  DWORD dwConnectUsed = 0;
  DWORD dwSslUsed = 0;
  BYTE bVipHost = 0;
  BYTE bScntrSupported = 0;
  BYTE bScntrErrCtlOn = 0;
  BYTE bHasScntr = 0;
  BYTE bHasIcntr = 0;
  BYTE bHasCcntr = 0;
  BYTE b4XStyle = 0;
  BYTE abSecurityMode[8] = {};
  BYTE bHasSsl = 0;
  char szSslCipher[128] = {};
  char szSslSubject[260] = {};
  char szSslIssuer[260] = {};
  char szSslValidTime[64] = {};
  BYTE bSslTrusted = 0;
  char szSslWarning[260] = {};
};

// Implemented by peers that can describe themselves to their client.
class ITcPeerFacts {
 public:
  virtual void GetTcPeerFacts(TC_PEER_FACTS* pFacts) = 0;

 protected:
  ~ITcPeerFacts() = default;
};
