/*
 * Keeps the clusters in a vector that only grows and finds them by a linear scan. Each public
 * method takes the mutex, while FindLocked leaves that to its caller, since one thread must not
 * lock a std::mutex twice.
 */
#include "zediv/CTAClusterList.h"

namespace qor::zediv {

CTACluster* CTAClusterList::FindLocked(int nID) {
  // Replaced clusters carry -1, so a search for -1 would otherwise return one of them.
  if (nID == -1) return nullptr;
  for (auto& pCluster : m_clusters) {
    if (pCluster->ID == nID) return pCluster.get();
  }
  return nullptr;
}

CTACluster* CTAClusterList::AddCluster(int nID, bool bReplace) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (CTACluster* pOld = FindLocked(nID); pOld != nullptr) {
    if (!bReplace) return nullptr;
    // Retired before the new cluster is added, so that FindLocked, which stops at the first match,
    // reaches the new one.
    pOld->ID = -1;
  }
  auto& pCluster = m_clusters.emplace_back(std::make_unique<CTACluster>());
  pCluster->ID = nID;
  return pCluster.get();
}

CTACluster* CTAClusterList::FindCluster(int nID) {
  std::lock_guard<std::mutex> guard(m_lock);
  return FindLocked(nID);
}

CTACluster* CTAClusterList::DefaultCluster() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto& pCluster : m_clusters) {
    if (pCluster->ID != -1) return pCluster.get();
  }
  return nullptr;
}

CTAHost* CTAClusterList::FindClusterHost(int nClusterID, int nHostID) {
  std::lock_guard<std::mutex> guard(m_lock);
  CTACluster* pCluster = FindLocked(nClusterID);
  return pCluster != nullptr ? pCluster->FindHost(nHostID) : nullptr;
}

// Replaced clusters are counted too, so the result can exceed the size of Ids().
size_t CTAClusterList::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_clusters.size();
}

std::vector<int> CTAClusterList::Ids() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<int> ids;
  for (auto& pCluster : m_clusters) {
    if (pCluster->ID != -1) ids.push_back(pCluster->ID);
  }
  return ids;
}

}  // namespace qor::zediv
