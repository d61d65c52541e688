#pragma once
// A fixed set of clients made at start-up for the RPC or INET channel, from which the engine
// picks one by the group's balance mode. An RPC group owns one-host clusters it made for its
// clients; an INET group's clients use the engine's cluster.
//
// The client list does not change after loading, so picking reads it without a lock; the
// round-robin counter and the time of the last check change atomically.

#include "zediv/CTACluster.h"
#include "zediv/CTAGroupEntry.h"
#include "zediv/IGroupClient.h"

#include <atomic>
#include <memory>
#include <vector>

namespace qor::zediv {

class CTAClusterList;

class CTAClientGroup {
 public:
  enum Owner { kNone = 0, kRpc = 1, kInet = 2 };

  explicit CTAClientGroup(INT64 tNow) : m_tLastCheck(tNow) {}
  ~CTAClientGroup();
  CTAClientGroup(const CTAClientGroup&) = delete;
  CTAClientGroup& operator=(const CTAClientGroup&) = delete;

  // RPC: one client per connection of every host of the group's cluster (the default cluster
  // when that ID is unknown), each bound to a one-host copy of its host.
  void LoadRpc(const CTAGroupEntry& entry, CTAClusterList& clusters, IGroupClientFactory& factory);
  // INET: one MC client bound to the group's cluster.
  void LoadInet(const CTAGroupEntry& entry, CTAClusterList& clusters, IGroupClientFactory& factory);

  // Null when no client qualifies; see the balance modes in the source.
  IGroupClient* PickByBalance();
  // Asks every client IsReady once nInterval seconds have passed since the last check; of
  // two threads checking at once, one asks.
  void Check(INT64 tNow, UINT nInterval);
  // Asks every client to connect, or to disconnect.
  void Connect();
  void Disconnect();
  void SetLoginPass(LPCSTR lpszPassword);

  int GetBalanceMode() const { return m_nBalanceMode; }
  void SetBalanceMode(int nMode) { m_nBalanceMode = nMode; }
  int GetOwner() const { return m_nOwner; }
  const std::vector<IGroupClient*>& Clients() const { return m_clients; }
  const std::vector<std::unique_ptr<CTACluster>>& OwnClusters() const { return m_clusters; }

 private:
  IGroupClient* PickLeastLoad();
  IGroupClient* PickRoundRobin();

  std::vector<IGroupClient*> m_clients;
  std::vector<std::unique_ptr<CTACluster>> m_clusters;
  int m_nOwner = kNone;
  int m_nBalanceMode = 0;
  std::atomic<UINT> m_nRoundRobin{0};
  std::atomic<INT64> m_tLastCheck;
};

}  // namespace qor::zediv
