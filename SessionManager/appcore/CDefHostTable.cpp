/*
 * Settles which host, or balancing, a cluster uses, and passes the choice on. A choice is checked
 * against the engine's XML text, written to the JSON cache if allowed, put into the map under the
 * lock, and handed to the matching sessions after the lock is released. Loading sends each cached
 * member down the same path with saving off, so a cached host that a listed cluster no longer
 * names is dropped instead of restored. The map is the only shared state.
 */
#include "appcore/CDefHostTable.h"

#include "appcore/XLog.h"
#include "clib/ClibSafeFormat.h"
#include "docs/CJsonRef.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/CXML.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using qor::mobile::IAppCore;

namespace {

constexpr const char* kCacheName = "datacache.json";

// Looks at direct children only and compares name and ID case-sensitively; a child without an ID
// is passed over and the first match wins.
XMLNODE* FindChildWithID(CXML& xml, XMLNODE* pParent, LPCSTR lpszName, LPCSTR lpszID) {
  for (XMLNODE* pNode = xml.GetFirstChildNode(pParent); pNode; pNode = xml.GetNextSiblingNode(pNode)) {
    if (std::strcmp(xml.GetNodeName(pNode), lpszName) != 0) continue;
    LPCSTR lpszValue = xml.GetAttribValueByName(pNode, "ID");
    if (lpszValue && std::strcmp(lpszValue, lpszID) == 0) return pNode;
  }
  return nullptr;
}

}  // namespace

// A missing core, a missing configuration and unparsable text all count as unlisted, so SetDefHost
// still accepts the choice but does not save it.
CDefHostTable::Check CDefHostTable::CheckWithEngine(IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID,
                                                    bool bUseBalance) {
  qor::mobile::ILocalCfg* pIZediv = pICore ? pICore->GetZedivCfg() : nullptr;
  if (!pIZediv) return Check::kUnlisted;
  const TClibStr text = pIZediv->GetCfgString();
  CXML xml(nullptr, XMLCP_GBK);
  if (!xml.ParseBuffer(text.GetString(), text.GetLength(), XMLCP_GBK)) return Check::kUnlisted;
  XMLNODE* pGroup = xml.FindNodeByPath("DUZodava/ClusterGroup");
  XMLNODE* pCluster = pGroup ? FindChildWithID(xml, pGroup, "Cluster", lpszClusterID) : nullptr;
  if (!pCluster) return Check::kUnlisted;
  // Balancing names no single host, so the host ID is not looked up.
  if (bUseBalance) return Check::kListed;
  if (lpszHostID[0] != '\0' && FindChildWithID(xml, pCluster, "Host", lpszHostID)) return Check::kListed;
  return Check::kRefused;
}

bool CDefHostTable::SetDefHost(IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance,
                               bool bSave) {
  if (!lpszClusterID || lpszClusterID[0] == '\0') return false;
  if (!lpszHostID) lpszHostID = "";
  const Check check = CheckWithEngine(pICore, lpszClusterID, lpszHostID, bUseBalance);
  if (check == Check::kRefused) return false;
  // Save uses the core without testing it; a listed result is possible only with a core, so this
  // condition also guards that call.
  if (check == Check::kListed && bSave) Save(pICore, lpszClusterID, lpszHostID, bUseBalance);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Replaces any earlier choice for the cluster; host "h1" without balancing is stored as
    // "h1,0".
    m_hosts[lpszClusterID] = std::string(lpszHostID) + "," + (bUseBalance ? "1" : "0");
  }
  TellSessions(pICore, lpszClusterID, lpszHostID, bUseBalance);
  return true;
}

void CDefHostTable::Save(IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance) {
  qor::mobile::ILocalCfg* pICache =
      pICore->CreateLocalCfg(kCacheName, qor::mobile::CfgType_Json, pICore->GetTmpPath(), false);
  MLOG_MUST(pICache != nullptr, "thepDataCacheCfg!=NULL");
  if (!pICache) return;
  // Load walks the members of this same "HostSet" object, so the path and the two key names must
  // stay in step with it.
  const TClibStr section(STRPLH_FORMAT, "ZedivSet/HostSet/%s", lpszClusterID);
  pICache->SetString(section, "DefHost", lpszHostID, -1, true);
  pICache->SetInt(section, "Balance", bUseBalance ? 1 : 0, -1, true);
}

void CDefHostTable::TellSessions(IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance) {
  if (!pICore) return;
  const int nCount = pICore->GetMBClients(nullptr, 0);
  if (nCount <= 0) return;
  std::vector<qor::mobile::IMBClient*> clients(static_cast<size_t>(nCount));
  // The number of clients may differ from the first call, so the loop is bounded by both the count
  // returned and the array size.
  const int nGot = pICore->GetMBClients(clients.data(), nCount);
  for (int i = 0; i < nGot && i < nCount; ++i) {
    qor::mobile::ISession* pISession =
        clients[static_cast<size_t>(i)] ? clients[static_cast<size_t>(i)]->GetSession() : nullptr;
    if (!pISession) continue;
    // Zeroed first, so a session that fills in nothing compares as an empty ID, which cannot match
    // because SetDefHost refuses empty cluster IDs.
    char szCluster[32] = {};
    pISession->GetOpt("ClusterID", szCluster, static_cast<int>(sizeof(szCluster)));
    szCluster[sizeof(szCluster) - 1] = '\0';
    if (std::strcmp(szCluster, lpszClusterID) != 0) continue;
    if (bUseBalance) {
      pISession->SetOpt("UseBalance", 1);
    } else {
      pISession->SetOpt("HostID", lpszHostID);
    }
  }
}

bool CDefHostTable::GetDefHost(LPCSTR lpszClusterID, LPSTR lpszHost, int nSize, bool* pbUseBalance) const {
  if (!lpszClusterID) return false;
  std::string stored;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_hosts.find(lpszClusterID);
    if (it == m_hosts.end()) return false;
    stored = it->second;
  }
  // Splits at the last comma, so a host text may contain commas itself: "a,b,1" gives host "a,b"
  // and flag 1. SetDefHost, the only writer, puts in a comma each time.
  const size_t nComma = stored.rfind(',');
  if (lpszHost && nSize > 0) clibSafeFormat(lpszHost, nSize, "%s", stored.substr(0, nComma).c_str());
  if (pbUseBalance) *pbUseBalance = std::atoi(stored.c_str() + nComma + 1) != 0;
  return true;
}

void CDefHostTable::Load(IAppCore* pICore) {
  if (!pICore) return;
  qor::mobile::ILocalCfg* pICache =
      pICore->CreateLocalCfg(kCacheName, qor::mobile::CfgType_Json, pICore->GetTmpPath(), false);
  MLOG_MUST(pICache != nullptr, "thepDataCacheCfg!=NULL");
  if (!pICache) return;
  const TClibStr text = pICache->GetCfgString();
  CJson json;
  if (!json.Parse(text.GetString(), text.GetLength(), XMLCP_GBK, XMLCP_GBK)) return;
  const CJsonRef hostSet = JsonItem(JsonItem(json.GetRoot(), "ZedivSet").get(), "HostSet");
  if (CJsonVariant::GetType(hostSet.get()) != JT_OBJECT) return;
  int nPosition = CJsonVariant::GetStartPosition(hostSet.get());
  // A position of zero ends the walk, so an empty object that starts at zero adds nothing.
  while (nPosition != 0) {
    const CJsonRef member(CJsonVariant::GetNext(hostSet.get(), nPosition));
    if (!member) break;
    const TClibStr cluster = CJsonVariant::GetName(member.get());
    const TClibStr host = CJsonVariant::AsStr(JsonItem(member.get(), "DefHost").get(), TRUE);
    const bool bBalance = CJsonVariant::AsInteger(JsonItem(member.get(), "Balance").get()) != 0;
    // Saving is off because the values have just come from that cache; the engine check still
    // applies to each member.
    SetDefHost(pICore, cluster, host, bBalance, false);
  }
}
