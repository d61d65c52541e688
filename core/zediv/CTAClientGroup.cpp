/*
 * Fills a group with clients for one channel, then hands them out one at a time. LoadRpc or
 * LoadInet resolves the entry's cluster, takes clients from the factory and binds each to a
 * cluster; PickByBalance later chooses by load or by turn. Both ways ask IsReady, which in
 * CTAClientRPC and CTAClientMC also restarts an idle connection, so picking and the periodic Check
 * both help to bring lost connections back.
 */
#include "zediv/CTAClientGroup.h"

#include "zediv/CTAClusterList.h"

namespace qor::zediv {

namespace {

CTACluster* ClusterOf(const CTAGroupEntry& entry, CTAClusterList& clusters) {
  CTACluster* pCluster = clusters.FindCluster(entry.ClusterID);
  return pCluster != nullptr ? pCluster : clusters.DefaultCluster();
}

}  // namespace

CTAClientGroup::~CTAClientGroup() {
  // The body runs before the members are destroyed, so each client is released while the one-host
  // cluster it points to still exists.
  for (IGroupClient* pClient : m_clients) pClient->Release();
}

void CTAClientGroup::LoadRpc(const CTAGroupEntry& entry, CTAClusterList& clusters, IGroupClientFactory& factory) {
  CTACluster* pCluster = ClusterOf(entry, clusters);
  if (pCluster == nullptr) return;
  IGroupClient* pFirst = factory.NewRpcClient(entry);
  if (pFirst == nullptr) return;
  m_nBalanceMode = entry.BalanceMode == 1 ? 1 : 0;
  bool bFirstUsed = false;
  for (const CTAHost& host : pCluster->Hosts()) {
    auto& pOwn = m_clusters.emplace_back(std::make_unique<CTACluster>());
    pOwn->CopyHost(host);
    // One client for each of the host's CN connections. Hosts with CN 2 and 1 give three clients
    // on two clusters: pFirst itself, then two clones of it.
    for (int i = 0; i < host.CN; ++i) {
      IGroupClient* pClient = bFirstUsed ? factory.CloneRpcClient(pFirst, entry) : pFirst;
      if (pClient == nullptr) continue;
      bFirstUsed = true;
      pClient->SetCluster(pOwn.get());
      m_clients.push_back(pClient);
    }
  }
  // Every host had CN 0: the first client serves nobody.
  if (!bFirstUsed) pFirst->Release();
  m_nOwner = kRpc;
}

void CTAClientGroup::LoadInet(const CTAGroupEntry& entry, CTAClusterList& clusters, IGroupClientFactory& factory) {
  CTACluster* pCluster = ClusterOf(entry, clusters);
  IGroupClient* pClient = factory.NewInetClient(entry);
  if (pClient == nullptr) return;
  pClient->SetCluster(pCluster);
  m_clients.push_back(pClient);
  m_nOwner = kInet;
}

IGroupClient* CTAClientGroup::PickByBalance() {
  if (m_nBalanceMode == 1) return PickLeastLoad();
  if (m_nBalanceMode == 0) return PickRoundRobin();
  return nullptr;
}

// The first ready client without load, else the ready one with the smallest figure; a client
// without a figure is never picked.
IGroupClient* CTAClientGroup::PickLeastLoad() {
  IGroupClient* pBest = nullptr;
  int nBest = IGroupClient::kNoLoad;
  for (IGroupClient* pClient : m_clients) {
    if (!pClient->IsReady()) continue;
    const int nLoad = pClient->GetMaxValue();
    if (nLoad == 0) return pClient;
    // Strictly less keeps the earliest client on a tie: loads 3, 1, 1 pick the second.
    if (nLoad < nBest) {
      nBest = nLoad;
      pBest = pClient;
    }
  }
  return pBest;
}

// The k-th client when ready, else the last ready client before it.
IGroupClient* CTAClientGroup::PickRoundRobin() {
  if (m_clients.empty()) return nullptr;
  const UINT nTurn = m_nRoundRobin.fetch_add(1) + 1;
  // k counts from 1. With three clients the first call has nTurn 1 and k 2, so it returns
  // m_clients[1], or m_clients[0] when only the latter is ready.
  const size_t k = nTurn % m_clients.size() + 1;
  IGroupClient* pLastReady = nullptr;
  for (size_t i = 0; i < m_clients.size(); ++i) {
    const bool bReady = m_clients[i]->IsReady();
    if (i + 1 == k) return bReady ? m_clients[i] : pLastReady;
    if (bReady) pLastReady = m_clients[i];
  }
  return pLastReady;
}

void CTAClientGroup::Check(INT64 tNow, UINT nInterval) {
  INT64 tLast = m_tLastCheck.load();
  if (tNow - tLast < static_cast<INT64>(nInterval)) return;
  // The exchange fails for a thread whose tLast was replaced meanwhile, so that thread leaves the
  // round to the other.
  if (!m_tLastCheck.compare_exchange_strong(tLast, tNow)) return;
  for (IGroupClient* pClient : m_clients) pClient->IsReady();
}

void CTAClientGroup::Connect() {
  for (IGroupClient* pClient : m_clients) pClient->Connect();
}

void CTAClientGroup::Disconnect() {
  for (IGroupClient* pClient : m_clients) pClient->Disconnect();
}

void CTAClientGroup::SetLoginPass(LPCSTR lpszPassword) {
  for (IGroupClient* pClient : m_clients) pClient->SetLoginPass(lpszPassword);
}

}  // namespace qor::zediv
