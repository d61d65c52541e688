#pragma once
// What a session asks of its manager's best-host memory: the host to try for a cluster and
// the record of a host that answered. A manager without such a memory simply does not offer
// this face; its sessions then balance.

namespace qor::mobile {

class ISessionHostMemory {
 public:
  // A result category 0-5 (0: nothing known); the host is written only when one is chosen.
  virtual int GetBestHost(int nClusterID, int* pnHostID, bool bPreferLast) = 0;
  virtual void AddBestHost(int nClusterID, int nHostID) = 0;

 protected:
  ~ISessionHostMemory() = default;
};

}  // namespace qor::mobile
