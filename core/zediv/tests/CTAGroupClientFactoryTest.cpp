// The engine's clients of client groups: an RPC group's clients filled from the group's
// record and bound to its one-host clusters, an INET group's MC client, and what the group's
// hold on a client passes on.
#include "zediv/CTAGroupClientFactory.h"

#include "EngineJobFixture.h"
#include "clib/tests/ClibTempHome.h"
#include "JobReads.h"
#include "zediv/CTAClientGroup.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAClientRPC.h"
#include "zediv/CTACluster.h"
#include "zediv/CTAClusterList.h"
#include "zediv/CTAGroupEntry.h"
#include "zediv/CTAIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::zediv::CTAClient;
using qor::zediv::CTAClientGroup;
using qor::zediv::CTAClientMC;
using qor::zediv::CTAClientRPC;
using qor::zediv::CTACluster;
using qor::zediv::CTAGroupClientFactory;
using qor::zediv::CTAGroupEntry;
using qor::zediv::IGroupClient;

class GroupClientFactoryTest : public zedivtest::EngineJobFixture {
 protected:
  // Runs after the members are built, so the temporary home is in place before the engine starts
  // and looks for its settings.
  void SetUp() override { StartEngine(zedivtest::EngineConfigText(), "CT_RPC"); }
  // The engine keeps its settings in the user's folders: this test's own.
  ClibTempHome m_home;
  // Neighbouring fields get different values, so that a client filled from the wrong field shows
  // up in the checks.
  static CTAGroupEntry RpcEntry(int nCluster) {
    CTAGroupEntry entry;
    entry.ClusterID = nCluster;
    entry.Device = "relay-dev";
    entry.BuildName = "build7";
    entry.ClientType = 120;
    entry.ClientVer = 0x01010009;
    entry.LoginID = "relay";
    entry.ServerID = 0x1234;
    entry.Domain = "Extranet";
    entry.Partition = 2;
    entry.MSFlag = 1;
    entry.FromExtern = 0;
    return entry;
  }
  // Gives null both for a group client the factory did not make and for one that wraps another
  // kind of client, so callers assert on it before use.
  static CTAClientRPC* Rpc(IGroupClient* p) { return dynamic_cast<CTAClientRPC*>(CTAGroupClientFactory::ClientOf(p)); }
  // The length goes in as the room in the buffer and comes back as the length of the password;
  // zero or less is turned into an empty string, since a negative count cast to size_t would be
  // huge.
  static std::string LoginPass(CTAClient* pClient) {
    char buffer[64] = {};
    int nLength = sizeof(buffer);
    pClient->GetIdentity()->GetLoginPass(buffer, &nLength);
    return std::string(buffer, static_cast<size_t>(nLength > 0 ? nLength : 0));
  }
};

TEST_F(GroupClientFactoryTest, AnRpcClientTakesTheGroupsValuesAndItsClonesShareTheIdentity) {
  CTAGroupClientFactory factory(*m_pEngine);
  const CTAGroupEntry entry = RpcEntry(300);
  IGroupClient* pFirst = factory.NewRpcClient(entry);
  ASSERT_NE(pFirst, nullptr);
  // The clone gets the entry again for the group's values such as server ID and domain, while its
  // identity is taken from the first client.
  IGroupClient* pSecond = factory.CloneRpcClient(pFirst, entry);
  ASSERT_NE(pSecond, nullptr);
  for (IGroupClient* p : {pFirst, pSecond}) {
    CTAClientRPC* pRpc = Rpc(p);
    ASSERT_NE(pRpc, nullptr);
    EXPECT_EQ(pRpc->GetServerID(), 0x1234u);
    EXPECT_EQ(pRpc->GetDomain(), "Extranet");
    EXPECT_EQ(pRpc->GetPartition(), 2);
    EXPECT_EQ(pRpc->GetMSFlag(), 1);
    EXPECT_EQ(pRpc->GetFromExtern(), 0);
    // A new client is idle and closing: not ready, and nothing started by asking.
    EXPECT_FALSE(p->IsReady());
    EXPECT_EQ(pRpc->GetStep(), CTAClientRPC::kStepIdle);
    EXPECT_EQ(p->GetMaxValue(), 0);
  }
  // Compares addresses: both clients hold the same identity object, so the checks on it below
  // count for the clone too.
  EXPECT_EQ(Rpc(pFirst)->GetIdentity(), Rpc(pSecond)->GetIdentity());
  const auto* pIdentity = Rpc(pFirst)->GetIdentity();
  EXPECT_STREQ(pIdentity->GetDevice(), "relay-dev");
  EXPECT_STREQ(pIdentity->GetBuildName(), "build7");
  EXPECT_EQ(pIdentity->GetClientType(), 120);
  EXPECT_EQ(pIdentity->GetClientVer(), 0x01010009u);
  EXPECT_STREQ(pIdentity->GetLoginID(), "relay");
  // The password comes from the caller, for every client of the shared identity.
  pSecond->SetLoginPass("secret1");
  // Set through the clone and read through the first client, which works only because the identity
  // is shared.
  EXPECT_EQ(LoginPass(Rpc(pFirst)), "secret1");
  // The cluster record is the client's cluster.
  CTACluster record;
  pFirst->SetCluster(&record);
  EXPECT_EQ(Rpc(pFirst)->GetCluster(), &record);
  // The client keeps the address of the record, which is a local of this test, so it is taken off
  // before the client goes on to connect or be released.
  pFirst->SetCluster(nullptr);
  // A caller's hold on the client is a reference of its own.
  const LONG nRefs = Rpc(pFirst)->GetRefCount();
  qor::zediv::IClient* pCaller = pFirst->AddRefCaller();
  // The cast matters for the comparison: the pointer handed out must be the IClient part of this
  // very client, not a separate wrapper.
  EXPECT_EQ(pCaller, static_cast<qor::zediv::IClient*>(Rpc(pFirst)));
  EXPECT_EQ(Rpc(pFirst)->GetRefCount(), nRefs + 1);
  pCaller->Release();
  EXPECT_EQ(Rpc(pFirst)->GetRefCount(), nRefs);
  // Connecting starts the client's steps (its connect job is made); disconnecting keeps it
  // from being ready.
  EXPECT_TRUE(pSecond->Connect());
  EXPECT_TRUE(pSecond->Disconnect());
  EXPECT_FALSE(pSecond->IsReady());
  // Each client the factory returned is released once here, the clone as well as the first.
  pSecond->Release();
  pFirst->Release();
}

TEST_F(GroupClientFactoryTest, AnRpcGroupBindsOneClientPerConnectionToItsOwnHostClusters) {
  CTACluster* pCluster = m_pEngine->Clusters().AddCluster(77, false);
  ASSERT_NE(pCluster, nullptr);
  // CN is the number of connections to a host, and each one becomes a client: 2 + 3 gives the five
  // clients expected below.
  pCluster->AddHost(1)->CN = 2;
  pCluster->AddHost(2)->CN = 3;
  // Only the second host gets this port, which lets the test tell its one-host cluster from the
  // other.
  pCluster->FindHost(2)->Port = 9001;
  CTAGroupClientFactory factory(*m_pEngine);
  CTAClientGroup group(0);
  group.LoadRpc(RpcEntry(77), m_pEngine->Clusters(), factory);
  ASSERT_EQ(group.Clients().size(), 5u);
  ASSERT_EQ(group.OwnClusters().size(), 2u);
  for (size_t i = 0; i < group.Clients().size(); ++i) {
    CTAClientRPC* pRpc = Rpc(group.Clients()[i]);
    ASSERT_NE(pRpc, nullptr) << i;
    // Clients come in host order: 0 and 1 belong to the first host, 2 to 4 to the second. The
    // group owns these clusters, so the test takes only a plain pointer.
    CTACluster* pOwn = group.OwnClusters()[i < 2 ? 0 : 1].get();
    EXPECT_EQ(pRpc->GetCluster(), pOwn) << i;
    EXPECT_EQ(pRpc->GetServerID(), 0x1234u) << i;
    // One identity serves the whole group, across both hosts, and not just the clients of one
    // host.
    EXPECT_EQ(pRpc->GetIdentity(), Rpc(group.Clients()[0])->GetIdentity()) << i;
  }
  // The group's own cluster holds a single host, so a client bound to it has no other host to
  // connect to.
  ASSERT_EQ(group.OwnClusters()[1]->Hosts().size(), 1u);
  EXPECT_EQ(group.OwnClusters()[1]->Hosts()[0].Port, 9001);
  // No client is ready before it connects, so no balance mode picks one.
  EXPECT_EQ(group.PickByBalance(), nullptr);
}

TEST_F(GroupClientFactoryTest, AnInetGroupGetsAnMcClientOnTheEnginesCluster) {
  CTAGroupEntry entry;
  // RpcEntry leaves this field at its default; an INET entry has to set it.
  entry.kind = CTAGroupEntry::Kind::Inet;
  entry.ClusterID = 300;
  entry.Device = "mc";
  entry.ClientType = 40;
  entry.EntryPointID = 9;
  entry.EncryptLv = 2;
  entry.WeakAlgoRirm = true;
  entry.IdealPKIType = 3;
  entry.OEMName = "oem";
  entry.LoginID = "aid";
  entry.BTYPE = "b";
  entry.SID = "s";
  entry.UID = "user-1";
  CTAGroupClientFactory factory(*m_pEngine);
  CTAClientGroup group(0);
  group.LoadInet(entry, m_pEngine->Clusters(), factory);
  // One client stands for the whole group here, where the RPC group made one per connection.
  ASSERT_EQ(group.Clients().size(), 1u);
  auto* pMc = dynamic_cast<CTAClientMC*>(CTAGroupClientFactory::ClientOf(group.Clients()[0]));
  ASSERT_NE(pMc, nullptr);
  // The MC client is tied to its cluster by the ID from the entry, not by a cluster object of the
  // group.
  EXPECT_EQ(pMc->GetClusterId(), 300);
  const auto* pIdentity = pMc->GetIdentity();
  EXPECT_EQ(pIdentity->GetClientType(), 40);
  EXPECT_EQ(pIdentity->GetEntryPointID(), 9);
  EXPECT_EQ(pIdentity->GetEncryptLv(), 2);
  EXPECT_TRUE(pIdentity->GetWeakAlgoRirm());
  EXPECT_EQ(pIdentity->GetIdealPKIType(), 3);
  EXPECT_STREQ(pIdentity->GetOEMName(), "oem");
  EXPECT_STREQ(pIdentity->GetLoginID(), "aid");
  EXPECT_EQ(pMc->GetAccountTexts().strBType, "b");
  EXPECT_EQ(pMc->GetAccountTexts().strSID, "s");
  char uid[64] = {};
  int nLength = sizeof(uid);
  // The length is the room on the way in and the text length on the way out, without a closing
  // zero, as the comparison below relies on it.
  pMc->Get("UID", uid, &nLength);
  EXPECT_EQ(std::string(uid, static_cast<size_t>(nLength)), "user-1");
}

TEST_F(GroupClientFactoryTest, ClientsMadeElsewhereAreNotCloned) {
  // Implements the interface without the factory's wrapper. It lives on the stack, so its Release
  // must do nothing.
  struct Foreign : IGroupClient {
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    bool IsReady() override { return true; }
    int GetMaxValue() override { return 0; }
    void SetCluster(CTACluster*) override {}
    void SetLoginPass(LPCSTR) override {}
    qor::zediv::IClient* AddRefCaller() override { return nullptr; }
    void Release() override {}
  } foreign;
  CTAGroupClientFactory factory(*m_pEngine);
  // A client from elsewhere and a null pointer both give null, which is what lets CloneRpcClient
  // refuse instead of reading a client that is not there.
  EXPECT_EQ(CTAGroupClientFactory::ClientOf(&foreign), nullptr);
  EXPECT_EQ(CTAGroupClientFactory::ClientOf(nullptr), nullptr);
  EXPECT_EQ(factory.CloneRpcClient(&foreign, RpcEntry(300)), nullptr);
  // An MC client is no RPC client to clone either.
  IGroupClient* pMc = factory.NewInetClient(CTAGroupEntry{});
  ASSERT_NE(pMc, nullptr);
  // This client does come from the factory, so the refusal rests on the kind of client inside.
  EXPECT_EQ(factory.CloneRpcClient(pMc, RpcEntry(300)), nullptr);
  // The refused clone leaves the test with its one client to release.
  pMc->Release();
}

}  // namespace
