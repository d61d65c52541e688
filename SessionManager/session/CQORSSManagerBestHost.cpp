/*
 * Remembers which host served a cluster on a given network and picks the best remembered host for
 * the network in use now. LoadBestHosts fills the row array from the cache file, AddBestHost
 * changes a row in both places, and GetBestHost ranks the rows in memory only. A row's array index
 * is also its index in the file, so loading has to start from an empty array, before the first
 * AddBestHost.
 */
#include "session/CQORSSManager.h"

#include "appcore/ILocalCfg.h"
#include "appcore/XLog.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kBestHostKey = "BestHost";
constexpr int kNetNameSize = 64;

// Cuts the name to 63 characters plus the terminator; null is stored as an empty name.
void CopyNetName(char (&szTarget)[kNetNameSize], const char* lpszName) {
  std::snprintf(szTarget, kNetNameSize, "%s", lpszName ? lpszName : "");
}

// Later only when strictly later: among equal times the earlier row stays.
bool Later(const BESTHOST* pRow, const BESTHOST* pCurrent) { return !pCurrent || pRow->FindTime > pCurrent->FindTime; }

void LogRow(const char* lpszWhat, const BESTHOST& row) {
  MLOG_INFO(0, "[BestHost] %s(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)", lpszWhat, row.ClusterID,
            row.NetStatus, row.NetName, row.HostID, static_cast<int>(row.FindTime));
}

}  // namespace

qor::mobile::ILocalCfg* CQORSSManager::DataCacheCfg() {
  qor::mobile::ILocalCfg* pILocalCfgInfo = m_pIAppCore
      ? m_pIAppCore->CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, m_pIAppCore->GetTmpPath(), false)
      : nullptr;
  MLOG_MUST(pILocalCfgInfo != nullptr, "pILocalCfgInfo != NULL");
  return pILocalCfgInfo;
}

// Type 0 and an empty name are set first, so they stand when there is no app core. An unnamed
// network becomes "Default", which lets its rows match each other by name later. nSize must be at
// least 1, because the first and the last byte are both written.
void CQORSSManager::ReadNetworkStatus(int* pnType, char* lpszName, int nSize) {
  *pnType = 0;
  lpszName[0] = '\0';
  if (m_pIAppCore) m_pIAppCore->GetOpt("GetNetworkStatus", pnType, lpszName, nSize);
  lpszName[nSize - 1] = '\0';
  if (lpszName[0] == '\0') std::snprintf(lpszName, static_cast<size_t>(nSize), "%s", "Default");
}

void CQORSSManager::LoadBestHosts() {
  qor::mobile::ILocalCfg* pICfg = DataCacheCfg();
  // Without the cache the array stays empty and the manager works from memory alone.
  if (!pICfg) return;
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  const int nCount = pICfg->GetDataCount("/", kBestHostKey, false);
  for (int i = 0; i < nCount; ++i) {
    BESTHOST row{};
    row.ClusterID = pICfg->GetInt(kBestHostKey, "0", i, false);
    row.NetStatus = pICfg->GetInt(kBestHostKey, "1", i, false);
    pICfg->GetString(kBestHostKey, "2", row.NetName, kNetNameSize, i, false);
    row.NetName[kNetNameSize - 1] = '\0';
    row.HostID = pICfg->GetInt(kBestHostKey, "3", i, false);
    row.FindTime = pICfg->GetInt(kBestHostKey, "4", i, false);
    // Stopping at the first failed Add keeps array and file indices equal; skipping one row would
    // make AddBestHost write later changes to the wrong file row.
    if (m_arrBestHost.Add(row) < 0) break;
  }
}

// One pass keeps a candidate of each kind, then the choices are tried from top to bottom. Example
// without bPreferLast, on type 1 named "Home": a row (1, Home) wins over a newer (1, Office),
// which wins over a newer (2, Home).
int CQORSSManager::GetBestHost(int nClusterID, int* pnHostID, bool bPreferLast) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  int nType = 0;
  char szName[kNetNameSize] = {};
  ReadNetworkStatus(&nType, szName, kNetNameSize);
  if (nType == 0) nType = 1;
  MLOG_INFO(0, "NetworkStatus NetType=%d, NetName=%s", nType, szName);

  const INT64 nNow = Now();
  const BESTHOST* pRecent = nullptr;
  const BESTHOST* pStale = nullptr;
  const BESTHOST* pSameType = nullptr;
  const BESTHOST* pOtherType = nullptr;
  const BESTHOST* pMostRecent = nullptr;
  for (int i = 0; i < m_arrBestHost.GetSize(); ++i) {
    const BESTHOST* pRow = &m_arrBestHost[i];
    if (pRow->ClusterID != nClusterID) continue;
    bool bJustRecent = false;
    if (pRow->NetStatus != nType) {
      if (Later(pRow, pOtherType)) pOtherType = pRow;
    } else if (std::strcmp(pRow->NetName, szName) != 0) {
      if (Later(pRow, pSameType)) pSameType = pRow;
    } else {
      if (nNow - pRow->FindTime < kBestHostFreshSeconds) {
        pRecent = pRow;
        bJustRecent = true;
      } else {
        pStale = pRow;
      }
      // An exact match outranks rows of other networks, so without bPreferLast none of those
      // further on can change the answer.
      if (!bPreferLast) break;
    }
    // A fresh exact match is kept out of pMostRecent. With bPreferLast it is therefore answered
    // only when the cluster has no other kind of row.
    if (!bJustRecent && Later(pRow, pMostRecent)) pMostRecent = pRow;
  }

  struct Choice {
    const BESTHOST* pRow;
    int nResult;
    const char* lpszText;
  };
  const Choice choices[] = {
      {bPreferLast ? pMostRecent : nullptr, BestHost_MostRecent, "获取最近链接主站信息"},
      {pRecent, BestHost_RecentExact, "获取最优主站信息"},
      {pStale, BestHost_StaleExact, "获取最优超时主站信息"},
      {pSameType, BestHost_SameType, "获取同类型网络最优主站信息"},
      {pOtherType, BestHost_OtherType, "获取通跨络最优主站信息"},
  };
  for (const Choice& choice : choices) {
    if (!choice.pRow) continue;
    if (pnHostID) *pnHostID = choice.pRow->HostID;
    LogRow(choice.lpszText, *choice.pRow);
    return choice.nResult;
  }
  MLOG_INFO(0, "[BestHost] 没有获取最优站点(ClusterID=%d,HostID=%d,Post=%d)", nClusterID, pnHostID ? *pnHostID : 0, -1);
  return BestHost_None;
}

// Updates the row with the same cluster, type and name in place, so a repeated call adds no second
// row; only an unknown combination is appended.
void CQORSSManager::AddBestHost(int nClusterID, int nHostID) {
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  int nType = 0;
  char szName[kNetNameSize] = {};
  ReadNetworkStatus(&nType, szName, kNetNameSize);
  qor::mobile::ILocalCfg* pICfg = DataCacheCfg();
  const INT64 nNow = Now();
  for (int i = 0; i < m_arrBestHost.GetSize(); ++i) {
    BESTHOST& row = m_arrBestHost[i];
    if (row.ClusterID != nClusterID || row.NetStatus != nType || std::strcmp(row.NetName, szName) != 0) continue;
    row.HostID = nHostID;
    row.FindTime = nNow;
    LogRow("修改最优主站信息", row);
    if (pICfg) {
      pICfg->SetInt(kBestHostKey, "3", nHostID, i, true);
      pICfg->SetInt(kBestHostKey, "4", static_cast<int>(nNow), i, true);
    }
    return;
  }
  BESTHOST row{};
  row.ClusterID = nClusterID;
  row.NetStatus = nType;
  CopyNetName(row.NetName, szName);
  row.HostID = nHostID;
  row.FindTime = nNow;
  const int nIndex = m_arrBestHost.Add(row);
  // A row that did not get into memory is not written to the file either, since it has no index to
  // be stored under.
  if (nIndex < 0) return;
  if (pICfg) {
    pICfg->SetInt(kBestHostKey, "0", row.ClusterID, nIndex, false);
    pICfg->SetInt(kBestHostKey, "1", row.NetStatus, nIndex, false);
    pICfg->SetString(kBestHostKey, "2", row.NetName, nIndex, false);
    pICfg->SetInt(kBestHostKey, "3", row.HostID, nIndex, false);
    pICfg->SetInt(kBestHostKey, "4", static_cast<int>(row.FindTime), nIndex, true);
  }
  LogRow("添加最优主站信息", row);
}

std::vector<BESTHOST> CQORSSManager::BestHostRows() {
  // The copy is made under the lock, so the caller can walk it while other threads add rows.
  std::lock_guard<std::recursive_mutex> lock(m_csLock);
  return std::vector<BESTHOST>(m_arrBestHost.GetData(), m_arrBestHost.GetData() + m_arrBestHost.GetSize());
}
