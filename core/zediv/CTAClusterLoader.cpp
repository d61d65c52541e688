/*
 * Turns one engine element of an XML document into clusters and settings. Load goes through the
 * child elements in turn: clusters go straight into the shared list, everything else is collected
 * in the returned CTAClusterXml, and ApplyKeys carries the certificate and key part of that result
 * into the key store. Element wraps attribute access with defaults, and ForEachFrom hands repeated
 * elements to a callback that skips an incomplete entry by returning early. Both kinds of client
 * group pass through ReadGroups, which checks them against one shared set of names.
 */
#include "zediv/CTAClusterLoader.h"

#include "clib/ClibNumberText.h"
#include "docs/CXML.h"
#include "docs/XmlRecords.h"
#include "net/CSkepKeyStore.h"
#include "zediv/CTAClusterList.h"
#include "zediv/CZedivLog.h"
#include "zediv/EngineConfig.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

namespace qor::zediv {

namespace {

constexpr size_t kPathSize = 512;
constexpr const char* kDefaultClientVer = "1.1.009";
// Attributes that would carry a login password in clear; the caller sets passwords instead.
constexpr const char* kPasswordAttributes[] = {"Password", "LoginPass", "PSWD"};

// Reads one element's attributes.
class Element {
 public:
  Element(CXML& xml, XMLNODE* hNode) : m_xml(xml), m_hNode(hNode) {}
  LPCSTR Attr(LPCSTR lpszName) const { return m_xml.GetAttribValueByName(m_hNode, lpszName); }
  bool Has(LPCSTR lpszName) const { return Attr(lpszName) != nullptr; }
  UINT U(LPCSTR n, UINT def) const { return engineconfig::ReadUnsigned(Attr(n), def); }
  int I(LPCSTR n, int def) const { return engineconfig::ReadSigned(Attr(n), def); }
  bool B(LPCSTR n, bool def) const { return engineconfig::ReadTruth(Attr(n), def); }
  std::string T(LPCSTR n, size_t nSize = 4096, LPCSTR lpszDefault = "") const {
    return engineconfig::ReadText(Attr(n), nSize, lpszDefault);
  }
  // On for "YES" in any case, off for any other text; unchanged when absent.
  void Yes(LPCSTR n, bool& bValue) const {
    if (LPCSTR v = Attr(n); v != nullptr) bValue = strcasecmp(v, "YES") == 0;
  }
  // The current value doubles as the default, so a member keeps its initializer when the attribute
  // is absent.
  void Number(LPCSTR n, int& nValue) const {
    if (Has(n)) nValue = I(n, nValue);
  }

 private:
  CXML& m_xml;
  XMLNODE* m_hNode;
};

// Calls f for the first child named lpszFirst and every later sibling element.
template <typename F>
void ForEachFrom(CXML& xml, XMLNODE* hParent, LPCSTR lpszFirst, F f) {
  // Lets callers pass the result of FindChildNode unchecked: a missing group element simply yields
  // no calls.
  if (hParent == nullptr) return;
  // The name selects just the starting child. Later siblings are passed on whatever they are
  // called, so the callbacks decide by the attributes they find and not by the element name.
  for (XMLNODE* h = xml.FindChildNode(hParent, lpszFirst); h != nullptr; h = xml.GetNextSiblingNode(h)) {
    if (XmlIsElementType(xml.GetNodeType(h))) f(h);
  }
}

void ReadHost(const Element& e, CTAHost& host) {
  host.Name = e.T("Name");
  host.Addr = e.T("Addr");
  host.Port = static_cast<WORD>(e.U("Port", 0));
  // A packed value: CTAConnectEvaluator::Score takes three separate percentages and allowances
  // from its low three bytes, so the number is kept whole here.
  host.WeightFactor = static_cast<int>(e.U("WeightFactor", 0));
  host.CN = static_cast<int>(e.U("CN", 1));
  host.YYS = e.T("YYS");
  host.AddrIPV6 = e.T("AddrIPV6");
  host.UseIPV6 = e.B("UseIPV6", false);
  host.PKIType = static_cast<BYTE>(e.U("PKIType", CTAHost::kNoPKIType));
}

// Fills a cluster that AddCluster has just created. Attributes that are absent leave the cluster's
// own initial values in place, for example a MatchYYSWeight of 20.
void ReadCluster(CXML& xml, XMLNODE* hCluster, CTACluster& cluster) {
  const Element e(xml, hCluster);
  cluster.Name = e.T("Name");
  e.Number("DefHost", cluster.DefHost);
  e.Yes("Balance", cluster.Balance);
  e.Yes("SSLBalance", cluster.SSLBalance);
  // Two spellings of the attribute are accepted. The second is read later and wins when both are
  // present: MathYYSWeight 30 with MatchYYSWeight 40 ends as 40.
  e.Yes("OnlyMathYYS", cluster.OnlyMatchYYS);
  e.Yes("OnlyMatchYYS", cluster.OnlyMatchYYS);
  e.Number("MathYYSWeight", cluster.MatchYYSWeight);
  e.Number("MatchYYSWeight", cluster.MatchYYSWeight);
  // Site flags are a cluster attribute handed to each of its hosts.
  const UINT64 u64SiteFlags = e.U("SiteFlags", 0);
  const UINT64 u64SiteMoreFlags = e.U("SiteMoreFlags", 0);
  ForEachFrom(xml, hCluster, "Host", [&](XMLNODE* hHost) {
    const Element h(xml, hHost);
    if (!h.Has("ID")) return;
    // The host is added before its attributes are read, so a repeated ID returns null here and the
    // first host keeps its values untouched.
    CTAHost* pHost = cluster.AddHost(h.I("ID", -1));
    if (pHost == nullptr) return;
    ReadHost(h, *pHost);
    pHost->SiteFlags = u64SiteFlags;
    pHost->SiteMoreFlags = u64SiteMoreFlags;
  });
}

// Logs the attribute's name and not its value, so a password left in the document does not reach
// the log through this warning.
void WarnPasswords(const Element& e, const std::string& strName) {
  for (LPCSTR lpszName : kPasswordAttributes) {
    if (e.Has(lpszName)) {
      ZedivLogPrintf(3, "Group %s: attribute %s ignored, the caller gives the password (option GroupLoginPass)",
                     strName.c_str(), lpszName);
    }
  }
}

// The values both kinds of group read.
CTAGroupEntry ReadCommon(const Element& e, CTAGroupEntry::Kind kind) {
  CTAGroupEntry entry;
  entry.kind = kind;
  entry.ClusterID = e.I("ClusterID", 0);
  entry.Device = e.T("Device");
  entry.BuildName = e.T("BuildName");
  entry.ClientVer = clibParseVersion(e.T("ClientVer", 64, kDefaultClientVer).c_str());
  return entry;
}

CTAGroupEntry ReadRpcGroup(const Element& e) {
  CTAGroupEntry entry = ReadCommon(e, CTAGroupEntry::Kind::Rpc);
  // Fixed for this kind of group; a ClientType attribute is read for INET groups only.
  entry.ClientType = 120;
  entry.LoginID = e.T("Username");
  entry.ServerID = e.U("ServerID", 0);
  entry.Domain = e.T("Domain");
  entry.FromExtern = static_cast<BYTE>(e.U("FromExtern", 0));
  entry.Partition = static_cast<BYTE>(e.U("Partition", 0));
  entry.MSFlag = static_cast<BYTE>(e.U("MSFlag", 0));
  entry.BalanceMode = e.I("BalanceMode", 0);
  return entry;
}

CTAGroupEntry ReadInetGroup(const Element& e) {
  CTAGroupEntry entry = ReadCommon(e, CTAGroupEntry::Kind::Inet);
  entry.ClientType = static_cast<WORD>(e.U("ClientType", 40));
  entry.EntryPointID = static_cast<WORD>(e.U("EntryPointID", 0));
  entry.PersistentFlag = static_cast<BYTE>(e.U("PersistentFlag", 1));
  entry.EncryptLv = static_cast<BYTE>(e.U("EncryptLv", 2));
  // Compared exactly, unlike Element::Yes: "yes" in lower case leaves this setting off.
  LPCSTR lpszWeak = e.Attr("WeakAlgoRirm");
  entry.WeakAlgoRirm = lpszWeak != nullptr && std::strcmp(lpszWeak, "YES") == 0;
  entry.IdealPKIType = static_cast<BYTE>(e.U("IdealPKIType", 0));
  entry.OEMName = e.T("OEMName", 4096, "qor");
  entry.LoginID = e.T("LoginID");
  entry.BTYPE = e.T("BTYPE");
  entry.ATYPE = e.T("ATYPE");
  entry.SID = e.T("SID");
  entry.RYYB = e.T("RYYB");
  entry.LYYB = e.T("LYYB");
  // AID takes precedence over LoginID when both are given, so it has to be read after it.
  if (e.Has("AID")) entry.LoginID = e.T("AID");
  entry.UID = e.T("UID", 64);
  return entry;
}

template <typename Reader>
void ReadGroups(CXML& xml, XMLNODE* hGroup, LPCSTR lpszLog, Reader read, std::set<std::string>& names,
                std::vector<CTAGroupEntry>& out) {
  // Tested before the log line, so that support for a channel is announced only when its group has
  // at least one Host element.
  if (hGroup == nullptr || xml.FindChildNode(hGroup, "Host") == nullptr) return;
  ZedivLogPrintf(5, "%s", lpszLog);
  ForEachFrom(xml, hGroup, "Host", [&](XMLNODE* hHost) {
    const Element e(xml, hHost);
    LPCSTR lpszName = e.Attr("UniqueName");
    // insert reports false for a name already taken. As the caller hands the same set to both
    // kinds of group, an INET group named like an earlier RPC group is dropped as well.
    if (lpszName == nullptr || !names.insert(lpszName).second) return;
    WarnPasswords(e, lpszName);
    CTAGroupEntry entry = read(e);
    entry.UniqueName = lpszName;
    out.push_back(std::move(entry));
  });
}

void ReadLog(CXML& xml, XMLNODE* hEngine, const std::string& strLogDir, CTALogSettings& log) {
  XMLNODE* hLog = xml.FindChildNode(hEngine, "Log");
  if (hLog == nullptr) return;
  const Element e(xml, hLog);
  log.bOn = e.U("On", 0) != 0;
  // With the log off, the remaining settings stay at their defaults even if the element gives
  // other values.
  if (!log.bOn) return;
  log.nLevel = e.U("Level", 3);
  log.bFlush = e.B("Flush", false);
  log.nMaxSize = e.I("MaxSize", 1073741824);
  // The two parts are joined without a separator, so the directory has to end with one or Path has
  // to begin with one.
  if (e.Has("Path")) log.strPath = strLogDir + e.T("Path", kPathSize);
}

// Builds the paths by plain concatenation: home "/opt/e/", Path "root/" and Name "a.cer" give the
// folder "/opt/e/root/" and the file "/opt/e/root/a.cer". Without a Name the file stays empty,
// which ApplyKeys takes as folder only.
void ReadRoots(CXML& xml, XMLNODE* hEngine, const std::string& strHomeDir, std::vector<CTARootCertEntry>& roots) {
  ForEachFrom(xml, xml.FindChildNode(hEngine, "CertRoot"), "Root", [&](XMLNODE* hRoot) {
    const Element e(xml, hRoot);
    if (!e.Has("Path")) return;
    CTARootCertEntry entry;
    entry.strFolder = strHomeDir + e.T("Path", kPathSize);
    if (e.Has("Name")) entry.strFile = entry.strFolder + e.T("Name", kPathSize);
    roots.push_back(std::move(entry));
  });
}

void ReadRoutes(CXML& xml, XMLNODE* hEngine, CTAOptionRoutes& routes) {
  XMLNODE* hGroup = xml.FindChildNode(hEngine, "JobOptionRIGroup");
  if (hGroup == nullptr) return;
  ZedivLogPrintf(5, "support TQL Option Route");
  ForEachFrom(xml, hGroup, "Route", [&](XMLNODE* hRoute) {
    const Element e(xml, hRoute);
    // A route needs both ends. One that lacks Call or Cluster is skipped, while a missing
    // ExpireTime falls back to the default.
    if (!e.Has("Call") || !e.Has("Cluster")) return;
    CTAOptionRoute route;
    route.Call = e.T("Call");
    route.Cluster = e.T("Cluster");
    route.ExpireTime = e.I("ExpireTime", CTAOptionRoute::kDefaultExpire);
    routes.Add(std::move(route));
  });
}

// Returns null for a missing element as well as for a missing attribute, so that callers apply one
// default to both cases.
LPCSTR AttrOf(CXML& xml, XMLNODE* hEngine, LPCSTR lpszElement, LPCSTR lpszName) {
  XMLNODE* hNode = xml.FindChildNode(hEngine, lpszElement);
  return hNode != nullptr ? xml.GetAttribValueByName(hNode, lpszName) : nullptr;
}

std::string PathOf(CXML& xml, XMLNODE* hEngine, LPCSTR lpszElement, const std::string& def) {
  LPCSTR lpszValue = AttrOf(xml, hEngine, lpszElement, "Path");
  return lpszValue != nullptr ? engineconfig::CutText(lpszValue, kPathSize) : def;
}

}  // namespace

// An ID already in the list makes AddCluster return null unless bReplace is set, and then the
// whole element is skipped: its hosts are not merged into the existing cluster. A replacing
// cluster starts from the class defaults and takes over nothing from the old one, its site filter
// included.
void CTAClusterLoader::LoadClusters(CXML& xml, XMLNODE* hEngine, CTAClusterList& clusters, bool bReplace) {
  ForEachFrom(xml, xml.FindChildNode(hEngine, "ClusterGroup"), "Cluster", [&](XMLNODE* hCluster) {
    const Element e(xml, hCluster);
    if (!e.Has("ID")) return;
    CTACluster* pCluster = clusters.AddCluster(e.I("ID", -1), bReplace);
    if (pCluster != nullptr) ReadCluster(xml, hCluster, *pCluster);
  });
}

CTAClusterXml CTAClusterLoader::Load(CXML& xml, XMLNODE* hEngine, CTAClusterList& clusters,
                                     const std::string& strHomeDir, const std::string& strLogDir) {
  CTAClusterXml out;
  // Without an engine element the result holds just the struct defaults; even the key and
  // identifier paths, whose defaults are computed below, stay empty.
  if (hEngine == nullptr) return out;
  LoadClusters(xml, hEngine, clusters, false);
  ReadLog(xml, hEngine, strLogDir, out.log);
  ReadRoots(xml, hEngine, strHomeDir, out.roots);
  char szKeyPath[64];
  // The default key path ends in the engine version, so a change of kEngineVersion also moves the
  // default location of the local key.
  std::snprintf(szKeyPath, sizeof(szKeyPath), "Sorvanic/ZEDiv-%d", kEngineVersion);
  out.strLocalKeyPath = PathOf(xml, hEngine, "LocalKey", szKeyPath);
  out.nCheckConnect = engineconfig::ReadUnsigned(AttrOf(xml, hEngine, "Channel", "CheckConnect"), 10);
  // Declared outside both ReadGroups calls to make group names unique across RPC and INET. RPC is
  // read first, so its group wins a clash.
  std::set<std::string> names;
  if (XMLNODE* hRpc = xml.FindChildNode(hEngine, "RPCGroup"); hRpc != nullptr) {
    out.strRelationModule = Element(xml, hRpc).T("RelationModule", kPathSize);
    ReadGroups(xml, hRpc, "support PRC Channel", ReadRpcGroup, names, out.groups);
  }
  ReadGroups(xml, xml.FindChildNode(hEngine, "INetGroup"), "support INet Channel", ReadInetGroup, names, out.groups);
  out.strGuidPath = PathOf(xml, hEngine, "GUID", strHomeDir);
  ReadRoutes(xml, hEngine, out.routes);
  return out;
}

// For each root the folder is loaded first and then the named file, if there is one. A file that
// fails is logged, and the loop goes on with the next root.
void CTAClusterLoader::ApplyKeys(const CTAClusterXml& config, CSkepKeyStore& store) {
  for (const CTARootCertEntry& root : config.roots) {
    store.AppendRootCertFromDir(root.strFolder.c_str());
    ZedivLogPrintf(5, "AppendRootCertFromDir, %s", root.strFolder.c_str());
    if (root.strFile.empty()) continue;
    const BOOL bOk = store.AppendRootCertFromFile(root.strFile.c_str());
    ZedivLogPrintf(5, "AppendRootCertFromFile, %s:%s", root.strFile.c_str(), bOk ? "OK" : "FAILED");
  }
  store.m_strLocalKeyPath = config.strLocalKeyPath;
  ZedivLogPrintf(5, "SetLocalKeyPath, %s", config.strLocalKeyPath.c_str());
}

}  // namespace qor::zediv
