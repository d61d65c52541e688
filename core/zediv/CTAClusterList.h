#pragma once
// The engine's clusters, in the order they were added, under one lock. Clusters live as long
// as the list: a replaced cluster stays (with ID -1) because clients may still be bound to it.

#include "zediv/CTACluster.h"

#include <memory>
#include <mutex>
#include <vector>

namespace qor::zediv {

class CTAClusterList {
 public:
  // A new cluster with that ID. When one exists: null without bReplace; with it the old one's
  // ID becomes -1 and the new one is added.
  CTACluster* AddCluster(int nID, bool bReplace);
  CTACluster* FindCluster(int nID);
  // The first cluster whose ID is not -1.
  CTACluster* DefaultCluster();
  CTAHost* FindClusterHost(int nClusterID, int nHostID);
  size_t Count();
  // The IDs of the clusters in force (not replaced), in list order.
  std::vector<int> Ids();

 private:
  CTACluster* FindLocked(int nID);

  std::mutex m_lock;
  std::vector<std::unique_ptr<CTACluster>> m_clusters;
};

}  // namespace qor::zediv
