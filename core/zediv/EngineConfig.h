#pragma once
// The engine-wide values of the "DUZodava" configuration and the options that change them
// afterwards ("ProXY", "ProXYEx", "QORProXY" and the proxy part of a "ConfigXml" reload).
//
// Each value is an attribute of one child element of "DUZodava". Numbers are decimal (the
// unsigned ones also "0x" hexadecimal), truth values "YES", "TRUE" or "1", texts are cut to
// their size less one. A missing element or attribute, the text "[default]" or a document that
// does not parse gives the default. A plain value: the engine holds one and copies it.

#include "clib/ClibTypes.h"
#include "foundation/Secret.h"

#include <cstdarg>
#include <string>

class CXML;
struct XMLNODE;

namespace qor::zediv {

// Copies are secrets of their own: every copy of the password is wiped when it goes.
struct EngineProxy {
  EngineProxy() = default;
  EngineProxy(const EngineProxy& other) { *this = other; }
  EngineProxy& operator=(const EngineProxy& other);
  EngineProxy(EngineProxy&&) noexcept = default;
  EngineProxy& operator=(EngineProxy&&) noexcept = default;
  ~EngineProxy() = default;

  UINT type = 0;
  std::string server;  // 64
  WORD port = 80;
  bool authorization = false;
  std::string username;  // 32
  platform::Secret<std::string> password;  // 32, never logged in clear
  std::string domain;  // 128
  bool dns = true;
  std::string exclude;  // 260
};

struct EngineQorProxy {
  UINT type = 0;
  std::string server;  // 64
  WORD port = 443;
};

struct EngineConfig {
  // CoreThread, CoreTimeout, Memory
  UINT threadNum = 2;
  // Milliseconds; jobs are checked once a second, so a time-out fires up to a second late.
  int jobTimeout = 15000;
  int maxPeer = -1;
  int minUnit = 16;
  // TCP
  bool linger = false;
  bool reuseAddr = false;
  bool nodelay = true;
  UINT slidWindowSize = 0;
  // Packet
  UINT reqSegmentSize = 4096;
  UINT ackSegmentSize = 0xFFFFFFFFu;
  EngineProxy proxy;
  EngineQorProxy qorProxy;
  // Compress
  UINT compressMode = 0;
  UINT compressMinSize = 1024;
  // Timeout
  UINT createTimeout = 10000;
  UINT balanceTimeout = 8000;
  UINT transactionTimeout = 10000;  // also how long a begun answer frame may stall (SKEP_PEER_OPT)
  // Core
  int maxQueueDepth = -1;
  int memoryLimit = 375;
  int periMemoryLimit = 1500;
  // HeartBeat
  int heartBeatTimeSpan = 20;
  bool inetDebug = false;
  bool onIdle = false;
  bool justNoQueue = false;
  // Balance
  bool useMT = false;
  bool justNet = false;
  int balanceTimeLimit = 8000;
  int reachLimit = 0;
  bool byEPID = false;
  bool sslBalance = true;
  // TCAPI (the values after Enable are read only when it is on)
  bool tcapiEnable = true;
  std::string tcapiHomePath;  // empty: the home directory
  std::string tcapiWorkPath;
  std::string tcapiUorg;
  std::string tcapiUID;
  std::string tcapiLocalCfg;
  UINT tcapiLocaleCodePage = 936;

  // Every value from the text (a text that does not parse gives every default).
  static EngineConfig FromXml(LPCSTR lpText, int nLength);
  // The "DUZodava" element of a parsed document: the root itself or its child of that name.
  static XMLNODE* FindEngineNode(CXML& xml);
  // Proxy and QorProxy again from that element; missing values go back to their defaults.
  void ReadProxies(CXML& xml, XMLNODE* hEngine);

  // "ProXY" (bEx false) or "ProXYEx" (bEx true): type, server, port, authorization, user
  // name, password, [domain,] DNS, exclude list, as int / LPCSTR arguments.
  void SetProxy(bool bEx, va_list args);
  // "QORProXY": type, server, port.
  void SetQorProxy(va_list args);

  // The proxy as a log line, the password masked.
  std::string DescribeProxy() const;
};

// Value readers by the configuration's rules, shared with the cluster loader.
namespace engineconfig {
bool IsDefault(LPCSTR lpszValue);  // absent or "[default]"
UINT ReadUnsigned(LPCSTR lpszValue, UINT def);
int ReadSigned(LPCSTR lpszValue, int def);
bool ReadTruth(LPCSTR lpszValue, bool def);
std::string ReadText(LPCSTR lpszValue, size_t nSize, LPCSTR lpszDefault);
// A text argument cut to nSize - 1 bytes; null gives "".
std::string CutText(LPCSTR lpszText, size_t nSize);
}  // namespace engineconfig

}  // namespace qor::zediv
