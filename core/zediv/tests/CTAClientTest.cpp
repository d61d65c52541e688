/*
 * Exercises a client through its named Set and Get options and through the methods of CTAClient
 * behind them. NewClusterEngine builds an engine from cluster elements, and the fixture binds a
 * client to cluster 5 and keeps 6 as a second cluster to switch to. Only the test of the
 * connection options starts the engine and attaches a real connection to the local server; the
 * others work on an engine at rest. TearDown takes things down in the reverse direction: peer,
 * client, then engine.
 */
#include "PackingPeer.h"
#include "engineserver/EngineServer.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::Engine;
using qor::zediv::IClient;

// The job timeout and the proxy server are fixed here because later tests look for them in the
// client and in the machine information. An empty text gives an engine without a cluster.
Engine* NewClusterEngine(const std::string& clusters) {
  const std::string config = "<DUZodava><CoreThread ThreadNum=\"1\"/><CoreTimeout JobTimeout=\"4321\"/>"
                             "<TCAPI Enable=\"NO\"/><Proxy Type=\"1\" Server=\"proxy.example\"/><ClusterGroup>" +
      clusters + "</ClusterGroup></DUZodava>";
  return CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
}

// The engine hands out IClient pointers; the cast reaches the methods that belong to CTAClient. A
// null pointer stays null.
CTAClient* AsClient(IClient* p) { return dynamic_cast<CTAClient*>(p); }

// A text read the client's way: no terminating zero, the length says how many were copied.
std::string GetText(IClient* pClient, LPCSTR lpszName, int nRoom = 256) {
  // The '#' filling shows what Get left alone: if it writes neither text nor length, the whole
  // room comes back as '#'.
  std::string buffer(static_cast<size_t>(nRoom), '#');
  // The length works both ways: it is the room on entry and the number of copied characters on
  // return.
  int nLength = nRoom;
  pClient->Get(lpszName, buffer.data(), &nLength);
  return buffer.substr(0, static_cast<size_t>(nLength));
}

TEST(CTAClientFacade, CreateClientByTypeAndCluster) {
  // The cluster -1 stands first on purpose: the fallback for an unknown ID must pass over it and
  // take 7, the next in order.
  Engine* pEngine = NewClusterEngine("<Cluster ID=\"-1\"/><Cluster ID=\"7\"/><Cluster ID=\"300\"/>");
  IClient* pInet = pEngine->CreateClient("CT_INET", 300);
  ASSERT_NE(pInet, nullptr);
  EXPECT_STREQ(AsClient(pInet)->GetRTClass()->lpszClassName, "CTAClientMC");
  EXPECT_EQ(AsClient(pInet)->GetClusterId(), 300);
  EXPECT_EQ(AsClient(pInet)->GetFamily(), 11);
  EXPECT_EQ(AsClient(pInet)->GetJobTimeout(), 4321);  // the engine's JobTimeout
  EXPECT_STREQ(AsClient(pInet)->GetIdentity()->GetClassName(), "CTAIdentityMC");
  IClient* pDefault = pEngine->CreateClient("CT_INET", 999);  // no such cluster: the first not -1
  ASSERT_NE(pDefault, nullptr);
  EXPECT_EQ(AsClient(pDefault)->GetClusterId(), 7);
  // Two clients of one engine must not share a routing index.
  EXPECT_NE(AsClient(pDefault)->GetRoutingIndex(), AsClient(pInet)->GetRoutingIndex());
  // The type name is compared exactly, case included; an empty or null name gives no client
  // either, although cluster 300 exists.
  for (LPCSTR lpszType : {"CT_FOO", "ct_inet", "", static_cast<LPCSTR>(nullptr)}) {
    EXPECT_EQ(pEngine->CreateClient(lpszType, 300), nullptr) << (lpszType ? lpszType : "null");
  }
  pInet->Release();
  pDefault->Release();
  pEngine->Release();

  // Here the fallback has nothing to choose from, so even a known type gives null.
  Engine* pBare = NewClusterEngine("");
  EXPECT_EQ(pBare->CreateClient("CT_INET", 0), nullptr);  // no cluster at all
  pBare->Release();
}

TEST(CTAClientFacade, CreateJobOnlyByTableNameAndForAClient) {
  Engine* pEngine = NewClusterEngine("<Cluster ID=\"1\"/>");
  IClient* pClient = pEngine->CreateClient("CT_INET", 1);
  // The first call has no client; the next two have one but a name that the engine does not create
  // jobs by. Failure shows as a null job.
  EXPECT_EQ(pEngine->CreateJob(nullptr, "CTAJob_RAW", 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(pEngine->CreateJob(pClient, "CTAJob_Patch", 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(pEngine->CreateJob(pClient, "CTABinaryJob", 0, 0, 0, nullptr), nullptr);  // not a table name
  pClient->Release();
  pEngine->Release();
}

class CTAClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pEngine = NewClusterEngine("<Cluster ID=\"5\"/><Cluster ID=\"6\"/>");
    m_pClient = m_pEngine->CreateClient("CT_INET", 5);
    ASSERT_NE(m_pClient, nullptr);
  }
  void TearDown() override {
    // The peer goes first: it is detached from the client, closed, and then the reference held by
    // the fixture is dropped. Tests that attached no peer skip this.
    if (m_pPeer != nullptr) {
      AsClient(m_pClient)->DetachPeer();
      m_pPeer->Close(0, 0, nullptr, TRUE);
      m_pPeer->DelRefCaller();
    }
    m_pClient->Release();
    // Shutdown and clean-up apply only to an engine that AttachConnectedPeer has started.
    if (m_bStarted) {
      m_pEngine->ShutdownEx(5);
      // The stopped workers may have left the closed peer's last receive on a port; it holds
      // the peer, and the peer the engine, until the clean-up collects it.
      m_pEngine->ClearupEx();
    }
    m_pEngine->Release();
  }
  // A connected peer of the client's family, attached to it.
  void AttachConnectedPeer() {
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(m_pEngine->StartupEx(nullptr, 0));
    // Set before the connection is tried, so that TearDown stops the engine even if connecting
    // fails.
    m_bStarted = true;
    m_pPeer = zedivtest::PackingPeer::ConnectTo(m_pEngine->GetEngine(), m_server.port(), 11, 4, 11);
    ASSERT_NE(m_pPeer, nullptr);
    // The fixture keeps its own pointer to the peer after attaching it, because TearDown has to
    // close the peer and drop that reference.
    AsClient(m_pClient)->AttachPeer(m_pPeer, nullptr);
  }

  engineserver::EngineServer m_server;
  Engine* m_pEngine = nullptr;
  IClient* m_pClient = nullptr;
  zedivtest::PackingPeer* m_pPeer = nullptr;
  bool m_bStarted = false;
};

TEST_F(CTAClientTest, TextsAreCutAndReadWithoutTerminator) {
  // The names for writing and reading are separate because a value can be set under one name and
  // read under another, as InputUID and UID show.
  struct Case {
    LPCSTR lpszSet;
    LPCSTR lpszGet;
    std::string value;
    std::string expected;
  };
  // The rows run in order on one client. The 70 and 64 character texts are both cut to 63, and the
  // last row proves that an empty text replaces the earlier UID instead of being ignored.
  const Case cases[] = {
      {"UID", "UID", std::string(70, 'u'), std::string(63, 'u')},
      {"InputUID", "UID", "input", "input"},
      {"LoginID", "LoginID", std::string(64, 'l'), std::string(63, 'l')},
      {"UID", "UID", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_pClient->Set(c.lpszSet, c.value.c_str()), 0) << c.lpszSet;
    EXPECT_EQ(GetText(m_pClient, c.lpszGet), c.expected) << c.lpszSet;
  }
  m_pClient->Set("UID", "abcdef");
  EXPECT_EQ(GetText(m_pClient, "UID", 3), "abc");  // three characters, no zero written
  // A null text clears the value just as an empty one does; the cast gives the argument its string
  // pointer type.
  m_pClient->Set("UID", static_cast<LPCSTR>(nullptr));
  EXPECT_EQ(GetText(m_pClient, "UID"), "");
}

TEST_F(CTAClientTest, NumbersIdentityAndUnknownNames) {
  m_pClient->Set("ClientData", static_cast<INT_PTR>(0x1234));
  INT_PTR nData = 0;
  m_pClient->Get("ClientData", &nData);
  EXPECT_EQ(nData, 0x1234);
  m_pClient->Set("ClusterID", 6);
  m_pClient->Set("ClusterID", 99);  // unknown: nothing changes
  int nCluster = 0;
  // Starts at -1 so that the 0 expected below must have been written by Get.
  int nHost = -1;
  m_pClient->Get("ClusterID", &nCluster, &nHost);
  EXPECT_EQ(nCluster, 6);
  EXPECT_EQ(nHost, 0);
  m_pClient->Set("JobTimeOut", 2500);
  EXPECT_EQ(AsClient(m_pClient)->GetJobTimeout(), 2500);
  m_pClient->Set("IdentityInfo", "device", "build", 3, "7.12.345", 9, 0, 1, 0, 2, "oem", "id", "secret");
  const qor::zediv::CTAIdentity* pIdentity = AsClient(m_pClient)->GetIdentity();
  // The version text 7.12.345 is packed with its last part on top: 345 in the upper 16 bits, 7 in
  // the next byte and 12 in the lowest, which is 0x0159070C.
  EXPECT_EQ(pIdentity->GetClientVer(), (345u << 16) | (7u << 8) | 12u);
  EXPECT_EQ(pIdentity->GetEntryPointID(), 9);
  // This option returns a pointer to the text through the argument, so no buffer or length is
  // passed.
  LPCSTR lpszDevice = nullptr;
  m_pClient->Get("Device", &lpszDevice);
  EXPECT_STREQ(lpszDevice, "device");
  char password[64] = {};
  // The password is read by length like the other texts, so the string below is built from the
  // returned count and not from a terminator.
  int nPassword = sizeof(password);
  m_pClient->Get("LoginPass", password, &nPassword);
  EXPECT_EQ(std::string(password, static_cast<size_t>(nPassword)), "secret");
  m_pClient->Set("HaveBalance", 0);
  EXPECT_FALSE(AsClient(m_pClient)->GetHaveBalance());
  // Unknown names are reported as -1 by Set and Get alike; known ones return 0 from Set.
  EXPECT_EQ(m_pClient->Set("NoSuchOption", 1), -1);
  EXPECT_EQ(m_pClient->Get("NoSuchOption", &nData), -1);
  // Unlike the texts read with a length, this name is terminated: a room of 8 holds seven
  // characters and the zero.
  char name[8];
  m_pClient->Get("ObjClsName", name, static_cast<int>(sizeof(name)));
  EXPECT_STREQ(name, "CTAClie");
  void* pFacade = nullptr;
  m_pClient->Get("Engine", &pFacade);
  // The comparison starts from the Engine pointer the facade gave out. A pointer to another base
  // or to the derived object could have a different address once turned into void*.
  EXPECT_EQ(pFacade, static_cast<void*>(m_pEngine));
}

TEST_F(CTAClientTest, JobFilterTogglesAndTheFirstProcedureStays) {
  CTAClient* pClient = AsClient(m_pClient);
  m_pClient->Set("JobFilter", "CTAJob_OpenEx");
  // The filter is set by class name but asked by number; CTAJob_OpenEx answers to 7. Setting the
  // same name a second time removes it again.
  EXPECT_TRUE(pClient->HasJobFilterClass(7));
  m_pClient->Set("JobFilter", "CTAJob_OpenEx");
  EXPECT_FALSE(pClient->HasJobFilterClass(7));
  m_pClient->Set("JobFilter", "CTAJob_NoSuch");
  // Lambdas without captures convert to plain function pointers, which the casts below rely on.
  // The different return values tell which of the two procedures was kept.
  auto first = [](void*, qor::zediv::IJob*, qor::zediv::IJob**) { return 1; };
  auto second = [](void*, qor::zediv::IJob*, qor::zediv::IJob**) { return 2; };
  m_pClient->Set("JobFilterProc", static_cast<CTAClient::JobFilterProc>(first), static_cast<void*>(nullptr));
  m_pClient->Set("JobFilterProc", static_cast<CTAClient::JobFilterProc>(second), static_cast<void*>(nullptr));
  EXPECT_EQ(pClient->GetJobFilter().pProc(nullptr, nullptr, nullptr), 1);
}

TEST_F(CTAClientTest, ConnectionOptionsNeedAPeer) {
  // Without a peer neither the buffer nor the length changes, so all 256 filling characters come
  // back.
  EXPECT_EQ(GetText(m_pClient, "InternetIp"), std::string(256, '#'));  // nothing written
  m_pClient->Set("InternetIp", "10.0.0.1,8080");  // ignored without a peer
  AttachConnectedPeer();
  EXPECT_EQ(GetText(m_pClient, "EthernetIp"), "127.0.0.1");
  m_pClient->Set("InternetIp", "10.0.0.1,8080");
  EXPECT_EQ(GetText(m_pClient, "InternetIp"), "10.0.0.1,8080");
  // The buffer is larger than the length passed in, so the last four '#' reveal any write past the
  // limit, a terminating zero included.
  std::string buffer(8, '#');
  int nLength = 4;
  int nPort = 0;
  m_pClient->Get("CurrentConnectInfo", buffer.data(), &nLength, &nPort);
  EXPECT_EQ(nLength, 4);
  EXPECT_EQ(buffer, "127.####");
  EXPECT_EQ(nPort, m_server.port());
  EXPECT_EQ(GetText(m_pClient, "ServDesc"), "(RSA-2)");
}

TEST_F(CTAClientTest, MachineInfoHas29FieldsWithOverridesOrTheCallersText) {
  // Only a few fields are filled: three named members and one entry of the further map, which must
  // show up in the text as well.
  qor::zediv::MachineInfo info;
  info.strComputer = "host";
  info.strUser = "user";
  info.strMemory = "2048M";
  info.further["DevGuid"] = "dev-guid";
  m_pEngine->GetEngine()->SetMachineInfo(info);
  char text[2048];
  m_pClient->Get("MachineInfo", text, static_cast<int>(sizeof(text)));
  std::string fields = text;
  // The fields are separated, not ended, by semicolons, so 29 fields have 28 of them.
  EXPECT_EQ(std::count(fields.begin(), fields.end(), ';'), 28);
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(fields.rfind(";host;user;2048M;", 0), 0u) << fields;  // no peer: the local address is empty
  EXPECT_NE(fields.find(";proxy.example;"), std::string::npos);
  EXPECT_NE(fields.find(";dev-guid;"), std::string::npos);
  // Overrides replace single fields: the user becomes x and the serial number appears before the
  // proxy, while computer and memory keep their values.
  m_pClient->Set("MachineInfoItem", "{\"OSUserName\":\"x\",\"SerialNumber\":\"sn\"}");
  m_pClient->Get("MachineInfo", text, static_cast<int>(sizeof(text)));
  fields = text;
  EXPECT_EQ(fields.rfind(";host;x;2048M;", 0), 0u) << fields;
  EXPECT_NE(fields.find(";sn;proxy.example;"), std::string::npos);
  // A text set as a whole takes the place of all the fields. With a room of 8, seven characters
  // and the zero are returned.
  m_pClient->Set("MachineInfo", "the caller's own");
  m_pClient->Get("MachineInfo", text, 8);
  EXPECT_STREQ(text, "the cal");
}

TEST_F(CTAClientTest, RelationTextsExpireByLastUse) {
  CTAClient* pClient = AsClient(m_pClient);
  INT64 nNow = 1000;
  // Time moves only through nNow. The text is stored at 1000 and read at 1010 with a limit of 10,
  // which is still allowed; at 1020 it is 20 old but was used 10 ago, so it is found again. At
  // 1030 a limit of 9 is exceeded, and the entry is removed.
  pClient->SetClock([&nNow] { return nNow; });
  pClient->StoreRelationInfo("route", "relation");
  nNow += 10;
  char text[16];
  ASSERT_TRUE(pClient->LookupRelationInfo("route", text, sizeof(text), 10));
  EXPECT_STREQ(text, "relation");
  nNow += 10;  // the lookup counted as a use
  EXPECT_TRUE(pClient->LookupRelationInfo("route", text, 4, 10));
  // A room of 4 leaves three characters and the zero.
  EXPECT_STREQ(text, "rel");
  nNow += 10;
  EXPECT_FALSE(pClient->LookupRelationInfo("route", text, sizeof(text), 9));
  EXPECT_FALSE(pClient->LookupRelationInfo("route", text, sizeof(text), 100));  // dropped for good
  EXPECT_FALSE(pClient->LookupRelationInfo("other", text, sizeof(text), 100));
}

TEST_F(CTAClientTest, ResetSessionAndConnectState) {
  CTAClient* pClient = AsClient(m_pClient);
  EXPECT_EQ(pClient->GetConnectState(), CTAClient::kIdle);
  pClient->SetConnectState(CTAClient::kConnected);
  pClient->SetOpened();
  pClient->SetKeyExchanged(true);
  pClient->StoreRelationInfo("route", "relation");
  // One call must undo all four things set above: the state, the opened mark, the key exchange
  // mark and the stored relation text.
  pClient->ResetSession();
  EXPECT_EQ(pClient->GetConnectState(), CTAClient::kIdle);
  EXPECT_FALSE(pClient->IsOpened());
  EXPECT_FALSE(pClient->IsKeyExchanged());
  char text[16];
  EXPECT_FALSE(pClient->LookupRelationInfo("route", text, sizeof(text), 100));
  pClient->SetConnectState(CTAClient::kConnecting);
  pClient->ResetSession();  // only a connected client becomes idle
  EXPECT_EQ(pClient->GetConnectState(), CTAClient::kConnecting);
}

TEST_F(CTAClientTest, ClonedClientsShareTheIdentityUntilTheLastGoes) {
  CDUZodava* pEngine = m_pEngine->GetEngine();
  CTAClient* pClone = pEngine->CloneClient(AsClient(m_pClient));
  ASSERT_NE(pClone, nullptr);
  EXPECT_EQ(pClone->GetIdentity(), AsClient(m_pClient)->GetIdentity());
  m_pClient->Set("OEMName", "shared");
  EXPECT_STREQ(pClone->GetIdentity()->GetOEMName(), "shared");
  m_pClient->Release();
  // The member is replaced at once, because TearDown releases whatever client it points to and the
  // first one is already released.
  m_pClient = pEngine->CloneClient(pClone);  // the identity outlived the first client
  pClone->Release();
  ASSERT_NE(m_pClient, nullptr);
  EXPECT_STREQ(AsClient(m_pClient)->GetIdentity()->GetOEMName(), "shared");
}

}  // namespace
