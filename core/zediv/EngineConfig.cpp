/*
 * Fills the engine's settings from XML text and from later option calls. FromXml finds the engine
 * element and reads its child elements through Group, whose short methods fetch an attribute and
 * hand it to the engineconfig readers; these decide what an absent, odd or overlong value becomes.
 * ReadProxies is a step of its own, so it can be run again on an existing object. SetProxy and
 * SetQorProxy take the same values from an argument list and cut texts to the same sizes.
 */
#include "zediv/EngineConfig.h"

#include "docs/CXML.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace qor::zediv {

namespace engineconfig {

// The comparison is exact, so "[Default]" or an empty text counts as a real value, not as a
// request for the default.
bool IsDefault(LPCSTR lpszValue) { return lpszValue == nullptr || std::strcmp(lpszValue, "[default]") == 0; }

UINT ReadUnsigned(LPCSTR lpszValue, UINT def) {
  if (IsDefault(lpszValue)) return def;
  const char* p = lpszValue;
  while (*p == ' ' || *p == '\t') ++p;
  // The base is chosen here because strtoull's own detection (base 0) would read "010" as octal 8;
  // here it gives 10.
  int nBase = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    nBase = 16;
    p += 2;
  }
  char* pEnd = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(p, &pEnd, nBase);
  // Text without digits or with a leading minus sign gives 0, not def. Text after the digits is
  // ignored, so "20s" gives 20.
  if (pEnd == p || *p == '-') return 0;
  return static_cast<UINT>(n);
}

int ReadSigned(LPCSTR lpszValue, int def) {
  if (IsDefault(lpszValue)) return def;
  char* pEnd = nullptr;
  // Base 10 only: "0x10" stops at the x and gives 0, where ReadUnsigned gives 16.
  const long long n = std::strtoll(lpszValue, &pEnd, 10);
  if (pEnd == lpszValue) return 0;
  return static_cast<int>(n);
}

bool ReadTruth(LPCSTR lpszValue, bool def) {
  if (IsDefault(lpszValue)) return def;
  // Any other text that is present means false even where def is true, so "on" turns a setting
  // off.
  return strcasecmp(lpszValue, "YES") == 0 || strcasecmp(lpszValue, "TRUE") == 0 || std::strcmp(lpszValue, "1") == 0;
}

std::string CutText(LPCSTR lpszText, size_t nSize) {
  if (lpszText == nullptr || nSize == 0) return {};
  // nSize counts a terminator, as for a char array: 64 leaves at most 63 bytes, and strnlen looks
  // no further than that.
  return std::string(lpszText, strnlen(lpszText, nSize - 1));
}

std::string ReadText(LPCSTR lpszValue, size_t nSize, LPCSTR lpszDefault) {
  return CutText(IsDefault(lpszValue) ? lpszDefault : lpszValue, nSize);
}

}  // namespace engineconfig

namespace {

// The attributes of one child element of "DUZodava"; a missing element reads as all absent.
class Group {
 public:
  // Keeps a reference to the document and a node from it, so a Group must not outlive its CXML.
  Group(CXML& xml, XMLNODE* hEngine, LPCSTR lpszName)
      : m_xml(xml), m_hNode(hEngine != nullptr ? xml.FindChildNode(hEngine, lpszName) : nullptr) {}
  LPCSTR Attr(LPCSTR lpszName) const {
    return m_hNode != nullptr ? m_xml.GetAttribValueByName(m_hNode, lpszName) : nullptr;
  }
  UINT U(LPCSTR n, UINT def) const { return engineconfig::ReadUnsigned(Attr(n), def); }
  int I(LPCSTR n, int def) const { return engineconfig::ReadSigned(Attr(n), def); }
  bool B(LPCSTR n, bool def) const { return engineconfig::ReadTruth(Attr(n), def); }
  std::string T(LPCSTR n, size_t nSize) const { return engineconfig::ReadText(Attr(n), nSize, ""); }

 private:
  CXML& m_xml;
  XMLNODE* m_hNode;
};

}  // namespace

XMLNODE* EngineConfig::FindEngineNode(CXML& xml) {
  XMLNODE* hRoot = xml.GetRootNode();
  if (hRoot == nullptr) return nullptr;
  LPCSTR lpszRoot = xml.GetNodeName(hRoot);
  if (lpszRoot != nullptr && std::strcmp(lpszRoot, "DUZodava") == 0) return hRoot;
  return xml.FindChildNode(hRoot, "DUZodava");
}

EngineConfig EngineConfig::FromXml(LPCSTR lpText, int nLength) {
  EngineConfig c;
  // The early returns give the member initialisers of the struct, while a parsed document uses the
  // defaults written at each read below; a default that changes must change in both places.
  if (lpText == nullptr || nLength <= 0) return c;
  CXML xml;
  if (!xml.ParseBuffer(lpText, nLength, XMLCP_GBK)) return c;
  XMLNODE* hEngine = FindEngineNode(xml);
  if (hEngine == nullptr) return c;
  c.threadNum = Group(xml, hEngine, "CoreThread").U("ThreadNum", 2);
  c.jobTimeout = Group(xml, hEngine, "CoreTimeout").I("JobTimeout", 15000);
  const Group memory(xml, hEngine, "Memory");
  c.maxPeer = memory.I("MaxPeer", -1);
  c.minUnit = memory.I("MinUnit", 16);
  const Group tcp(xml, hEngine, "TCP");
  c.linger = tcp.B("Linger", false);
  c.reuseAddr = tcp.B("ReuseAddr", false);
  c.nodelay = tcp.B("Nodelay", true);
  c.slidWindowSize = tcp.U("SlidWindowSize", 0);
  const Group packet(xml, hEngine, "Packet");
  c.reqSegmentSize = packet.U("ReqSegmentSize", 4096);
  c.ackSegmentSize = packet.U("AckSegmentSize", 0xFFFFFFFFu);
  c.ReadProxies(xml, hEngine);
  const Group compress(xml, hEngine, "Compress");
  c.compressMode = compress.U("Mode", 0);
  c.compressMinSize = compress.U("MinSize", 1024);
  const Group timeout(xml, hEngine, "Timeout");
  c.createTimeout = timeout.U("Create", 10000);
  c.balanceTimeout = timeout.U("Balance", 8000);
  c.transactionTimeout = timeout.U("Transaction", 10000);
  const Group core(xml, hEngine, "Core");
  c.maxQueueDepth = core.I("MaxQueueDepth", -1);
  c.memoryLimit = core.I("MemoryLimit", 375);
  c.periMemoryLimit = core.I("PeriMemoryLimit", 1500);
  const Group heart(xml, hEngine, "HeartBeat");
  c.heartBeatTimeSpan = heart.I("TimeSpan", 20);
  c.inetDebug = heart.B("InetDebug", false);
  c.onIdle = heart.B("OnIdle", false);
  c.justNoQueue = heart.B("JustNoQueue", false);
  const Group balance(xml, hEngine, "Balance");
  c.useMT = balance.B("UseMT", false);
  c.justNet = balance.B("JustNet", false);
  c.balanceTimeLimit = balance.I("TimeLimit", 8000);
  c.reachLimit = balance.I("ReachLimit", 0);
  c.byEPID = balance.B("ByEPID", false);
  c.sslBalance = balance.B("SSLBalance", true);
  const Group tcapi(xml, hEngine, "TCAPI");
  c.tcapiEnable = tcapi.B("Enable", true);
  if (c.tcapiEnable) {
    c.tcapiHomePath = tcapi.T("HomePath", 260);
    c.tcapiWorkPath = tcapi.T("WorkPath", 260);
    c.tcapiUorg = tcapi.T("Uorg", 260);
    c.tcapiUID = tcapi.T("UID", 260);
    c.tcapiLocalCfg = tcapi.T("LocalCfg", 260);
    c.tcapiLocaleCodePage = tcapi.U("LocaleCodePage", 936);
  }
  return c;
}

EngineProxy& EngineProxy::operator=(const EngineProxy& other) {
  if (this == &other) return *this;
  type = other.type;
  server = other.server;
  port = other.port;
  authorization = other.authorization;
  username = other.username;
  // The secret is copied by an explicit copy() call, so this operator lists its fields by hand.
  // The copy constructor uses it too: a new field must be added here or copies will lose it.
  password = other.password.copy();
  domain = other.domain;
  dns = other.dns;
  exclude = other.exclude;
  return *this;
}

void EngineConfig::ReadProxies(CXML& xml, XMLNODE* hEngine) {
  const Group p(xml, hEngine, "Proxy");
  proxy.type = p.U("Type", 0);
  // Text defaults are empty, so on a second run an attribute that is no longer present clears the
  // old value.
  proxy.server = p.T("Server", 64);
  proxy.port = static_cast<WORD>(p.U("Port", 80));
  proxy.authorization = p.B("Authorization", false);
  proxy.username = p.T("Username", 32);
  proxy.password = p.T("Password", 32);
  proxy.domain = p.T("Domain", 128);
  proxy.dns = p.B("DNS", true);
  proxy.exclude = p.T("Exclude", 260);
  const Group q(xml, hEngine, "QorProxy");
  qorProxy.type = q.U("Type", 0);
  qorProxy.server = q.T("Server", 64);
  qorProxy.port = static_cast<WORD>(q.U("Port", 443));
}

void EngineConfig::SetProxy(bool bEx, va_list args) {
  // Each va_arg takes the next argument, so the order of these statements is the calling
  // convention: eight arguments, or nine with bEx. Small integer types arrive promoted to int and
  // are read as such.
  proxy.type = static_cast<UINT>(va_arg(args, int));
  proxy.server = engineconfig::CutText(va_arg(args, LPCSTR), 64);
  proxy.port = static_cast<WORD>(va_arg(args, int));
  proxy.authorization = va_arg(args, int) != 0;
  proxy.username = engineconfig::CutText(va_arg(args, LPCSTR), 32);
  const LPCSTR lpszPassword = va_arg(args, LPCSTR);
  proxy.password = lpszPassword != nullptr ? std::string_view(lpszPassword, strnlen(lpszPassword, 31)) : "";
  // Without bEx no domain argument is read, and the previous domain stays.
  if (bEx) proxy.domain = engineconfig::CutText(va_arg(args, LPCSTR), 128);
  proxy.dns = va_arg(args, int) != 0;
  proxy.exclude = engineconfig::CutText(va_arg(args, LPCSTR), 260);
}

void EngineConfig::SetQorProxy(va_list args) {
  qorProxy.type = static_cast<UINT>(va_arg(args, int));
  qorProxy.server = engineconfig::CutText(va_arg(args, LPCSTR), 64);
  qorProxy.port = static_cast<WORD>(va_arg(args, int));
}

std::string EngineConfig::DescribeProxy() const {
  // The mask is six stars for any non-empty password: its length does not show, but an unset
  // password can be told apart.
  return "type=" + std::to_string(proxy.type) + " server=" + proxy.server + " port=" + std::to_string(proxy.port) +
      " auth=" + (proxy.authorization ? "1" : "0") + " user=" + proxy.username +
      " password=" + (proxy.password.empty() ? "" : "******") + " domain=" + proxy.domain +
      " dns=" + (proxy.dns ? "1" : "0") + " exclude=" + proxy.exclude;
}

}  // namespace qor::zediv
