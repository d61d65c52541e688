#pragma once
// The fixed-layout bodies of TC requests: server information, key negotiation, dictionary
// information and pieces, heartbeat, load probes, version check, location, notices and raw
// calls, written in place after the 12-byte request header of a request buffer. Each writer
// answers the body length the peer packs, or 0 when the buffer is too small for the body;
// nothing is ever written past the buffer. Numbers are little-endian.
//
// The writers take plain values (TC_REQUEST_VALUES and per-request records) so that the job
// gathers them from its client, peer and model once and the layouts stay testable alone.

#include "clib/ClibTypes.h"

#include <span>
#include <string>
#include <vector>

// What the header of a request is created with.
struct TC_REQUEST_HEAD {
  DWORD dwTransKind;
  WORD wCode;
  BYTE bSizeClass;
  BYTE bExtLength;
  BYTE bEncType;
  DWORD dwOptions;
};

// The request kinds with a fixed header entry.
enum class TcRequest {
  kServerInfo,
  kKeyExchange,
  kClientCheck,
  kDictInfo,
  kDictPiece,
  kRawCall,
  kSimpleCall,
  kFunctionCall,
  kHeartBeat,
  kLoadProbe,
  kBranchLoadProbe,
  kVersionCheck,
  kLocation,
  kSystemNotice,
  kBranchNotice,
};

// The header values of a request; wCode is the code the peer gave for the IX requests and
// the call's function id for raw calls; bClientFlag is the model's client flag. Function
// calls take their transaction kind from the caller (18, or 11-13 and 21 for login steps).
TC_REQUEST_HEAD TcRequestHead(TcRequest eRequest, WORD wCode, BYTE bClientFlag, DWORD dwTransKind = 18);

// Values shared by many requests.
struct TC_REQUEST_VALUES {
  WORD wEntry = 0;  // branch id of the last client, else its entry id
  DWORD dwLoginBranch = 0;
  BYTE abMac[6] = {};
  BYTE abIpv4[4] = {};
  WORD wClientType = 0;
  WORD wClientVersion = 0;
  WORD wClientBuild = 0;
  DWORD dwBranchValue1 = 0;  // the client's first branch value
  DWORD dwTableValue = 0;  // the value the peer keeps with its server tables
  LONG nConnectMode = 0;
};

// A request buffer: header room followed by the body.
class TcRequestBuffer {
 public:
  static constexpr DWORD kHeaderSize = 12;
  static constexpr DWORD kLargeSize = 4096;  // size class 3
  static constexpr DWORD kSmallSize = 1024;  // size class 0

  explicit TcRequestBuffer(DWORD dwSize) : m_abBytes(dwSize, 0) {}
  BYTE* Data() { return m_abBytes.data(); }
  const BYTE* Data() const { return m_abBytes.data(); }
  DWORD Size() const { return static_cast<DWORD>(m_abBytes.size()); }
  std::span<const BYTE> Body(DWORD dwLength) const;

  // Bounded writes at offsets from the buffer's start; false (nothing written) past the end.
  bool Put8(DWORD dwOffset, BYTE bValue);
  bool Put16(DWORD dwOffset, WORD wValue);
  bool Put32(DWORD dwOffset, DWORD dwValue);
  bool PutBytes(DWORD dwOffset, const void* pData, DWORD dwLength);
  bool Zero(DWORD dwOffset, DWORD dwLength);

 private:
  bool Fits(DWORD dwOffset, DWORD dwLength) const;
  std::vector<BYTE> m_abBytes;
};

// The model settings and client values that make the option word of 3002.
struct TC_OPTION_WORD_INPUT {
  WORD wClientType = 0;
  DWORD dwClientOptions = 0;
  bool bLoginJob = false;
  BYTE bExtOptionBit = 1;
  DWORD dwReqFlagBits = 1;
  BYTE bGlobalOption = 0;
  BYTE bOptionBit31 = 0;
};
DWORD TcServerInfoOptionWord(const TC_OPTION_WORD_INPUT& in);

struct TC_SERVER_INFO_REQUEST {
  TC_OPTION_WORD_INPUT option;
  BYTE abTableDigests[3][16] = {};
  BYTE abKeyDigest[16] = {};
  DWORD dwTableValue = 0;
  int nPeerKind = 0;
  DWORD dwTextCodePage = 936;
  DWORD dwDictCodePage = 936;
  std::string strExtText;
  DWORD dwReqExtValue = 332;
  DWORD dwClientVersionValue = 0;  // build << 16 | version word
  std::string strProduct;  // client texts 2, 3 and 4 of the last client
  std::string strUser;
  std::string strToken;
  std::string strTag1;
  std::string strTag2;
};
DWORD TcWriteServerInfo(TcRequestBuffer& buf, const TC_SERVER_INFO_REQUEST& req);

// What the server announced that shapes 3005 and 3007.
struct TC_SERVER_CAPS {
  bool bSecondDigest = false;  // byte 28 bit 2
  bool bKeyExtension = false;  // word 30 bit 6
  bool bDictLengths = false;  // word 30 bit 10
};

struct TC_KEY_EXCHANGE_REQUEST {
  bool bWithKey = false;
  BYTE abKeyBlock[516] = {};
  BYTE abDictDigests[2][16] = {};
  std::string strQsid;
  std::string strPid;
  std::vector<BYTE> reply;  // item 3 when not empty
  BYTE abInetIp[16] = {};
  WORD wInetPort = 0;
};
DWORD TcWriteKeyExchange(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, const TC_KEY_EXCHANGE_REQUEST& req,
                         const TC_SERVER_CAPS& caps);

struct TC_DICT_INFO_REQUEST {
  BYTE abConfigsDigest[16] = {};
  BYTE abDigests[6][16] = {};
  DWORD adwLengths[3] = {};
};
DWORD TcWriteDictInfo(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, const TC_DICT_INFO_REQUEST& req,
                      const TC_SERVER_CAPS& caps);
DWORD TcWriteDictPiece(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, BYTE bFuncType, const BYTE abDigest[16],
                       DWORD dwLength, DWORD dwReceived);
DWORD TcWriteHeartBeat(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v);
DWORD TcWriteLoadProbe(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v);
DWORD TcWriteBranchLoadProbe(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v);
DWORD TcWriteVersionCheck(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v);
DWORD TcWriteLocation(TcRequestBuffer& buf);
DWORD TcWriteSystemNotice(TcRequestBuffer& buf);
DWORD TcWriteBranchNotice(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v);
// 0 when the block does not fit the buffer.
DWORD TcWriteRawCall(TcRequestBuffer& buf, std::span<const BYTE> block);
