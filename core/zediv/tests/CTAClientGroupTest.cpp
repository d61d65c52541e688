/*
 * Drives a client group with fake clients and a fake factory, so loading, picking, connecting and
 * checking can be seen without a network. The factory owns the fakes while the group holds plain
 * pointers to them, so a fake can still be inspected after the group has released it. The factory
 * must therefore be declared before the group, whose destructor still calls Release on the fakes.
 * Fixture builds a loaded group in one step for the tests after loading.
 */
#include "zediv/CTAClientGroup.h"

#include "zediv/CTAClusterList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using qor::zediv::CTAClientGroup;
using qor::zediv::CTACluster;
using qor::zediv::CTAClusterList;
using qor::zediv::CTAGroupEntry;
using qor::zediv::IGroupClient;
using qor::zediv::IGroupClientFactory;

namespace {

struct FakeClient : IGroupClient {
  bool bReady = true;
  int nLoad = 0;
  int nReadyCalls = 0;
  int nLoadCalls = 0;
  CTACluster* pCluster = nullptr;
  std::string password;
  // Points to the factory's counter and is set in Make; Release writes through it, so a fake made
  // any other way must set it first.
  int* pnReleased = nullptr;
  int nConnects = 0;
  int nDisconnects = 0;
  bool Connect() override {
    ++nConnects;
    return true;
  }
  bool Disconnect() override {
    ++nDisconnects;
    return true;
  }
  bool IsReady() override {
    ++nReadyCalls;
    return bReady;
  }
  int GetMaxValue() override {
    ++nLoadCalls;
    return nLoad;
  }
  void SetCluster(CTACluster* p) override { pCluster = p; }
  void SetLoginPass(LPCSTR lpsz) override { password = lpsz; }
  qor::zediv::IClient* AddRefCaller() override { return nullptr; }
  // Counts only and deletes nothing, as the factory's unique_ptr owns the object.
  void Release() override { ++*pnReleased; }
};

struct FakeFactory : IGroupClientFactory {
  // Holds new and cloned clients in the order they were made, which the tests use as the index.
  // Through unique_ptr the addresses the group holds stay valid when the vector grows.
  std::vector<std::unique_ptr<FakeClient>> made;
  int nReleased = 0;
  int nClones = 0;
  bool bFail = false;
  FakeClient* Make() {
    if (bFail) return nullptr;
    made.push_back(std::make_unique<FakeClient>());
    made.back()->pnReleased = &nReleased;
    return made.back().get();
  }
  IGroupClient* NewRpcClient(const CTAGroupEntry&) override { return Make(); }
  IGroupClient* CloneRpcClient(IGroupClient*, const CTAGroupEntry&) override {
    ++nClones;
    return Make();
  }
  IGroupClient* NewInetClient(const CTAGroupEntry&) override { return Make(); }
};

// A cluster 5 with hosts of the given connection counts.
void AddCluster(CTAClusterList& list, int nID, std::initializer_list<int> counts) {
  CTACluster* pCluster = list.AddCluster(nID, false);
  int nHost = 0;
  // Host IDs count from 1, so {2, 0, 3} gives hosts 1, 2 and 3 with those connection counts.
  for (int n : counts) pCluster->AddHost(++nHost)->CN = n;
}

TEST(CTAClientGroup, RpcGroupMakesOneClientPerConnectionInOneHostClusters) {
  CTAClusterList list;
  AddCluster(list, 5, {2, 0, 3});
  FakeFactory factory;
  {
    CTAClientGroup group(0);
    CTAGroupEntry entry;
    entry.ClusterID = 5;
    entry.BalanceMode = 7;  // unknown modes become round robin
    group.LoadRpc(entry, list, factory);
    EXPECT_EQ(group.GetOwner(), CTAClientGroup::kRpc);
    EXPECT_EQ(group.GetBalanceMode(), 0);
    ASSERT_EQ(group.Clients().size(), 5u);
    // One client for each connection is 2 + 0 + 3 = 5: the first is made new and the other four
    // are cloned from it.
    EXPECT_EQ(factory.nClones, 4);
    // The host without connections gets its own cluster too, though no client points to it.
    ASSERT_EQ(group.OwnClusters().size(), 3u);
    const std::vector<int> hostOf = {1, 1, 3, 3, 3};
    for (size_t i = 0; i < 5; ++i) {
      const CTACluster* pOwn = factory.made[i]->pCluster;
      ASSERT_NE(pOwn, nullptr);
      ASSERT_EQ(pOwn->Hosts().size(), 1u);
      EXPECT_EQ(pOwn->Hosts()[0].ID, hostOf[i]);
    }
    group.SetLoginPass("from caller");
    for (const auto& pClient : factory.made) EXPECT_EQ(pClient->password, "from caller");
  }
  // The group ended with the block above, so its releases can be counted here.
  EXPECT_EQ(factory.nReleased, 5);
}

TEST(CTAClientGroup, RpcGroupFallsBackToTheDefaultClusterOrStaysEmpty) {
  {
    CTAClusterList list;
    AddCluster(list, 5, {1});
    FakeFactory factory;
    CTAClientGroup group(0);
    CTAGroupEntry entry;
    // No cluster has the ID 99, so the group takes cluster 5, the only one in the list.
    entry.ClusterID = 99;
    group.LoadRpc(entry, list, factory);
    EXPECT_EQ(group.Clients().size(), 1u);
  }
  {
    CTAClusterList empty;
    FakeFactory factory;
    CTAClientGroup group(0);
    group.LoadRpc(CTAGroupEntry(), empty, factory);
    EXPECT_TRUE(group.Clients().empty());
    EXPECT_TRUE(factory.made.empty());
  }
  {
    CTAClusterList list;
    // A first client is made even though no host has a connection; it never joins the group but
    // must still be released.
    AddCluster(list, 5, {0, 0});
    FakeFactory factory;
    {
      CTAClientGroup group(0);
      group.LoadRpc(CTAGroupEntry(), list, factory);
      EXPECT_TRUE(group.Clients().empty());
    }
    EXPECT_EQ(factory.nReleased, 1);  // the unused first client is not leaked
  }
}

TEST(CTAClientGroup, InetGroupBindsOneClientToTheEnginesCluster) {
  CTAClusterList list;
  AddCluster(list, 5, {1, 1});
  FakeFactory factory;
  CTAClientGroup group(0);
  CTAGroupEntry entry;
  entry.ClusterID = 5;
  group.LoadInet(entry, list, factory);
  ASSERT_EQ(group.Clients().size(), 1u);
  // The client gets the list's own cluster rather than a one-host copy, so the list must outlive
  // the group. Two hosts still give one client.
  EXPECT_EQ(factory.made[0]->pCluster, list.FindCluster(5));
  EXPECT_EQ(group.GetOwner(), CTAClientGroup::kInet);
  EXPECT_TRUE(group.OwnClusters().empty());
}

// A group of fake clients with the given readiness and loads.
struct Fixture {
  CTAClusterList list;
  FakeFactory factory;
  CTAClientGroup group{0};
  Fixture(std::initializer_list<std::pair<bool, int>> clients, int nMode) {
    // One host with as many connections as there are clients makes the factory create exactly that
    // many, so made[i] exists for each pair below.
    AddCluster(list, 1, {static_cast<int>(clients.size())});
    group.LoadRpc(CTAGroupEntry(), list, factory);
    size_t i = 0;
    for (const auto& [bReady, nLoad] : clients) {
      factory.made[i]->bReady = bReady;
      factory.made[i++]->nLoad = nLoad;
    }
    // Set after loading, because LoadRpc takes the mode from its entry.
    group.SetBalanceMode(nMode);
  }
  IGroupClient* At(size_t i) { return factory.made[i].get(); }
};

TEST(CTAClientGroup, LeastLoad) {
  // A ready client that reports this value is passed over, so a group of such clients gives no
  // pick.
  const int kNone = IGroupClient::kNoLoad;
  const struct {
    std::initializer_list<std::pair<bool, int>> clients;
    int expected;  // index, -1 none
  } cases[] = {
      {{{true, 4}, {true, 0}, {true, 1}}, 1},  {{{true, 4}, {true, 2}, {true, 2}}, 1},  // the first of equal ones
      {{{true, 4}, {false, 1}, {true, 3}}, 2},  // not ready: never picked
      {{{true, kNone}, {true, kNone}}, -1},    {{{false, 0}}, -1},
  };
  for (const auto& c : cases) {
    // Mode 1 is least load; each row gets a fresh group, so no state carries over.
    Fixture f(c.clients, 1);
    IGroupClient* pPicked = f.group.PickByBalance();
    EXPECT_EQ(pPicked, c.expected < 0 ? nullptr : f.At(static_cast<size_t>(c.expected)));
  }
  Fixture f({{true, 4}, {true, 0}, {true, 1}}, 1);
  f.group.PickByBalance();
  EXPECT_EQ(f.factory.made[2]->nLoadCalls, 0);  // a client without load ends the search
}

TEST(CTAClientGroup, RoundRobin) {
  Fixture all({{true, 0}, {true, 0}, {true, 0}}, 0);
  // The counter starts at 0, so the first turn is k = 1 % 3 + 1 = 2.
  std::vector<IGroupClient*> picks;
  picks.reserve(4);
  for (int i = 0; i < 4; ++i) picks.push_back(all.group.PickByBalance());
  // The counter goes 1, 2, 3, 4, so k = counter % 3 + 1 is 2, 3, 1, 2, which are the indexes 1, 2,
  // 0, 1.
  EXPECT_EQ(picks, (std::vector<IGroupClient*>{all.At(1), all.At(2), all.At(0), all.At(1)}));

  Fixture firstOnly({{true, 0}, {false, 0}, {false, 0}}, 0);
  // Clients that are not ready are skipped, so the turn comes back to the ready one each time.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(firstOnly.group.PickByBalance(), firstOnly.At(0));

  Fixture none({{false, 0}, {false, 0}}, 0);
  EXPECT_EQ(none.group.PickByBalance(), nullptr);

  // SetBalanceMode keeps an unknown mode, and picking then gives null; LoadRpc turns one into
  // round robin instead.
  Fixture unknown({{true, 0}}, 2);
  EXPECT_EQ(unknown.group.PickByBalance(), nullptr);
}

TEST(CTAClientGroup, ConnectAndDisconnectReachEveryClient) {
  // None of the clients is ready, which shows that connecting does not depend on readiness. A
  // repeated Disconnect is passed on as well.
  Fixture f({{false, 0}, {false, 0}, {false, 0}}, 0);
  f.group.Connect();
  f.group.Disconnect();
  f.group.Disconnect();
  ASSERT_EQ(f.factory.made.size(), 3u);
  for (const auto& pClient : f.factory.made) {
    EXPECT_EQ(pClient->nConnects, 1);
    EXPECT_EQ(pClient->nDisconnects, 2);
  }
}

TEST(CTAClientGroup, CheckAsksEveryClientOncePerInterval) {
  Fixture f({{true, 0}, {false, 0}}, 0);
  // The arguments are the time now and the interval. At 5 fewer than 10 have passed since the
  // start at 0; 10 is due and becomes the new mark; 15 is only 5 later; 20 is due again.
  f.group.Check(5, 10);
  EXPECT_EQ(f.factory.made[0]->nReadyCalls, 0);
  f.group.Check(10, 10);
  f.group.Check(15, 10);
  EXPECT_EQ(f.factory.made[0]->nReadyCalls, 1);
  EXPECT_EQ(f.factory.made[1]->nReadyCalls, 1);
  f.group.Check(20, 10);
  EXPECT_EQ(f.factory.made[1]->nReadyCalls, 2);
}

}  // namespace
