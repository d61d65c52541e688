/*
 * Tests the engine through its facade and the table of job classes. Each engine test creates an
 * engine from an XML text, drives it by named Get and Set calls or through GetEngine, and ends
 * with Release. References to its configuration or key store belong to the engine, so they are
 * read before that release. Apart from the first test, no engine is started: clusters, routes,
 * queues and root keys have to be there right after creation.
 */
#include "zediv/CDUZodava.h"

#include "zediv/CTAClient.h"
#include "zediv/CTAJob_InetTQL.h"
#include "zediv/CTAPeer.h"
#include "zediv/JobClassTable.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using qor::zediv::CDUZodava;
using qor::zediv::Engine;
using qor::zediv::IJobQueue;

namespace {

// The values differ from what the tests later set or reload: the proxy starts as "old" on port 81,
// so a change to it can be seen.
const std::string kFacadeConfig =
    "<DUZodava><CoreThread ThreadNum=\"1\"/><CoreTimeout JobTimeout=\"3000\"/><TCAPI Enable=\"NO\"/>"
    "<Proxy Server=\"old\" Port=\"81\"/><ClusterGroup/></DUZodava>";

Engine* NewEngine() {
  return CDUZodava::CreateInstance(kFacadeConfig.c_str(), static_cast<int>(kFacadeConfig.size()), "", "");
}

// Two separate callbacks, so that a JobNotify already set can be replaced by a different one.
void Notify(void*) {}
void OtherNotify(void*) {}

// Follows one engine through its whole life. Status has to read 1 after StartupEx and 0 again
// after ShutdownEx, and named values can still be read after ClearupEx; only Release ends the
// object.
TEST(CDUZodava, CreateStartStopCleanUpRelease) {
  Engine* pEngine = NewEngine();
  ASSERT_NE(pEngine, nullptr);
  const qor::zediv::EngineConfig& config = pEngine->GetEngine()->GetConfig();
  EXPECT_EQ(config.threadNum, 1u);
  EXPECT_EQ(config.jobTimeout, 3000);
  EXPECT_FALSE(config.tcapiEnable);
  int nValue = 0;
  ASSERT_EQ(pEngine->Get("Version", &nValue), 0);
  EXPECT_EQ(nValue, 10100010);  // before start too
  char error[128] = {};
  ASSERT_TRUE(pEngine->StartupEx(error, sizeof(error))) << error;
  pEngine->Get("Status", &nValue);
  EXPECT_EQ(nValue, 1);
  pEngine->Get("ReqBufSize", &nValue);
  EXPECT_EQ(nValue, 65536);
  pEngine->ShutdownEx(5);
  pEngine->Get("Status", &nValue);
  EXPECT_EQ(nValue, 0);
  pEngine->ClearupEx();
  char name[32];
  ASSERT_EQ(pEngine->Get("ObjClsName", name, static_cast<int>(sizeof(name))), 0);
  EXPECT_STREQ(name, "CDUZodava");
  EXPECT_EQ(pEngine->Get("NoSuchValue", &nValue), -1);
  pEngine->Release();
}

// The config reference is taken once and shows each later change, so options and reloads must
// alter the settings in place and not swap the object.
TEST(CDUZodava, OptionsChangeTheSettingsAndUnknownNamesAreIgnored) {
  Engine* pEngine = NewEngine();
  const qor::zediv::EngineConfig& config = pEngine->GetEngine()->GetConfig();
  // An empty server name is a value like any other: it has to replace "old", not leave it
  // standing.
  EXPECT_EQ(pEngine->Set("ProXY", 1, "", 8080, 0, "u", "p", 1, "ex"), 0);
  EXPECT_EQ(config.proxy.server, "");
  EXPECT_EQ(config.proxy.port, 8080);
  EXPECT_EQ(pEngine->Set("QORProXY", 2, "relay", 9443), 0);
  EXPECT_EQ(config.qorProxy.server, "relay");
  // The port is 8080 and the second proxy is "relay" by now. The reload names neither, so finding
  // 80 and an empty name afterwards shows that it does not merge with earlier options.
  const std::string reload = "<DUZodava><Proxy Server=\"new\"/></DUZodava>";
  EXPECT_EQ(pEngine->Set("ConfigXml", reload.c_str(), static_cast<int>(reload.size())), 0);
  EXPECT_EQ(config.proxy.server, "new");
  EXPECT_EQ(config.proxy.port, 80);  // missing values go back to their defaults
  EXPECT_EQ(config.qorProxy.server, "");
  // Broken XML still returns 0, so the return value does not tell a caller whether the reload took
  // effect; the settings stay as they were.
  EXPECT_EQ(pEngine->Set("ConfigXml", "<broken", 7), 0);
  EXPECT_EQ(config.proxy.server, "new");
  EXPECT_EQ(pEngine->Set("NoSuchOption", 1), -1);
  EXPECT_EQ(pEngine->Set("JobNotify", &Notify, static_cast<void*>(nullptr)), 0);
  EXPECT_EQ(pEngine->Set("JobNotify", &OtherNotify, static_cast<void*>(nullptr)), 0);
  pEngine->Release();
}

// Null and the empty name both mean the default queue, but a queue cannot be created without a
// name. A named queue lives by its reference count, and its flags are fixed by the first creation.
TEST(CDUZodava, DefaultAndNamedQueues) {
  Engine* pEngine = NewEngine();
  IJobQueue* pDefault = pEngine->QueryJobQueue(nullptr);
  ASSERT_NE(pDefault, nullptr);
  EXPECT_EQ(pEngine->QueryJobQueue(""), pDefault);
  EXPECT_EQ(pEngine->QueryJobQueue("Sync"), nullptr);
  EXPECT_EQ(pEngine->CreateJobQueue(nullptr, nullptr, nullptr, FALSE, TRUE), nullptr);
  IJobQueue* pSync = pEngine->CreateJobQueue("Sync", &Notify, nullptr, FALSE, TRUE);
  ASSERT_NE(pSync, nullptr);
  auto* pQueue = static_cast<qor::zediv::CTASkepJobQueue*>(pSync);
  EXPECT_TRUE(pQueue->IsSyncCall());
  EXPECT_EQ(pEngine->CreateJobQueue("Sync", nullptr, nullptr, TRUE, FALSE), pSync);  // flags unchanged
  EXPECT_TRUE(pQueue->IsSyncCall());
  EXPECT_EQ(pEngine->QueryJobQueue("Sync"), pSync);
  // Two creations and one query took one reference each, 1 + 1 + 1 = 3. The engine's name table
  // adds none, so the three releases below end the queue.
  EXPECT_EQ(pQueue->GetRefCount(), 3);
  pSync->Release();
  pSync->Release();
  pSync->Release();  // the last release removes the name
  EXPECT_EQ(pEngine->QueryJobQueue("Sync"), nullptr);
  // The flag differs from the first creation, so reading it back proves that this is a new queue
  // and not the old one found again.
  IJobQueue* pAgain = pEngine->CreateJobQueue("Sync", nullptr, nullptr, FALSE, FALSE);
  EXPECT_FALSE(static_cast<qor::zediv::CTASkepJobQueue*>(pAgain)->IsSyncCall());
  // Left unreleased on purpose, so that the engine still has a named queue to release at the end.
  IJobQueue* pKept = pEngine->CreateJobQueue("Kept", nullptr, nullptr, FALSE, FALSE);
  ASSERT_NE(pKept, nullptr);
  pAgain->Release();
  pEngine->Release();  // the engine releases its named queues
}

// An index is the name's position among the 44, so the valid ones run from 0 to 43. The comparison
// is exact, including case, and unknown, empty and null names all give -1.
TEST(JobClassTable, NamesInSearchOrder) {
  EXPECT_EQ(qor::zediv::JobClassNames().size(), 44u);
  struct Case {
    const char* pszName;
    int nIndex;
  };
  const Case cases[] = {{"CTAJob_Open", 0},
                        {"CTAJob_InetTQL", 11},
                        {"CTAJob_Redirect", 14},
                        {"CTAJob_TCV5_MultiPageMOBIX", 43},
                        {"CTAJob_Patch", -1},
                        {"CTAJob_Download", -1},
                        {"CTAJob_Publish", -1},
                        {"ctajob_open", -1},
                        {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(qor::zediv::FindJobClass(c.pszName), c.nIndex) << c.pszName;
  EXPECT_EQ(qor::zediv::FindJobClass(nullptr), -1);
}

// Looks up each name's index and then the record at that index, which catches a record placed
// under the wrong name. An unknown name is harmless in this chain, since -1 gives a null record.
TEST(JobClassTable, BuiltClassesHaveTheirRecordsUnderTheirOwnNames) {
  const char* const built[] = {"CTAJob_Open",    "CTAJob_InetTouch", "CTAJob_InetSSLShake", "CTAJob_InetTQL",
                               "CTAJob_InetTJS", "CTAJob_IX",        "CTAJob_CheckACC"};
  for (const char* pszName : built) {
    const qor::zediv::CRTClass* pClass = qor::zediv::JobClassRecord(qor::zediv::FindJobClass(pszName));
    ASSERT_NE(pClass, nullptr) << pszName;
    EXPECT_STREQ(pClass->lpszClassName, pszName);
  }
  // The TC calls live in a library above the engine and register themselves there.
  EXPECT_EQ(qor::zediv::JobClassRecord(qor::zediv::FindJobClass("CTAJob_TCV5_Login")), nullptr);
  // The first values outside the range 0 to 43 on either side.
  EXPECT_EQ(qor::zediv::JobClassRecord(-1), nullptr);
  EXPECT_EQ(qor::zediv::JobClassRecord(44), nullptr);
}

// Cluster 300 has two hosts and names the second as its default; 301 has none, so that a reload
// can be seen to give it one.
const std::string kClusters =
    "<DUZodava><CoreThread ThreadNum=\"1\"/><TCAPI Enable=\"NO\"/><HeartBeat TimeSpan=\"7\"/>"
    "<ClusterGroup><Cluster ID=\"300\" DefHost=\"2\"><Host ID=\"1\" Addr=\"a\"/><Host ID=\"2\" Addr=\"b\"/>"
    "</Cluster><Cluster ID=\"301\"/></ClusterGroup>"
    "<RPCGroup RelationModule=\"libzediv_relation_notify.so\"/>"
    "<JobOptionRIGroup><Route Call=\"QORDFS.*\" Cluster=\"dfs\"/></JobOptionRIGroup></DUZodava>";

// Gives each test a fresh engine that is created but not started. Both pointers lead to the same
// engine, so it is released once, through the facade.
class EngineIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pFacade = CDUZodava::CreateInstance(kClusters.c_str(), static_cast<int>(kClusters.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
  }
  void TearDown() override { m_pFacade->Release(); }
  Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
};

TEST_F(EngineIntegration, ClustersAndRoutesComeFromTheConfiguration) {
  ASSERT_NE(m_pEngine->FindCluster(300), nullptr);
  EXPECT_EQ(m_pEngine->FindCluster(300)->Hosts().size(), 2u);
  EXPECT_EQ(m_pEngine->FindCluster(300)->DefHost, 2);
  EXPECT_TRUE(m_pEngine->HasCluster(301));
  EXPECT_FALSE(m_pEngine->HasCluster(302));
  int nDefault = 0;
  ASSERT_TRUE(m_pEngine->GetDefaultClusterId(&nDefault));
  EXPECT_EQ(nDefault, 300);
  // The name matches by the wildcard QORDFS.*. The route in the configuration gives no expiry
  // time, so 900 is the default.
  ASSERT_NE(m_pEngine->GetRoutes().Match("QORDFS.Delete"), nullptr);
  EXPECT_EQ(m_pEngine->GetRoutes().Match("QORDFS.Delete")->ExpireTime, 900);

  // A client asking for an unknown cluster is bound to the default one.
  auto* pClient = dynamic_cast<qor::zediv::CTAClient*>(m_pFacade->CreateClient("CT_INET", 999));
  ASSERT_NE(pClient, nullptr);
  EXPECT_EQ(pClient->GetClusterId(), 300);
  // Named queries made by the engine follow its routes.
  qor::zediv::IJob* pJob = m_pFacade->CreateJob(pClient, "CTAJob_InetTQL", 0, 0, 0, nullptr);
  ASSERT_NE(pJob, nullptr);
  // The route is chosen by the query's name, so the name must be set before the option text is
  // looked at.
  pJob->Set("Name", "QORDFS.Delete");
  auto* pNamed = dynamic_cast<qor::zediv::CTAJob_InetTQL*>(pJob);
  ASSERT_NE(pNamed, nullptr);
  EXPECT_NE(pNamed->OptionText().find("RIR"), std::string::npos) << pNamed->OptionText();
  pJob->Release();

  // A reload replaces a cluster whose id exists.
  const std::string reload = "<DUZodava><ClusterGroup><Cluster ID=\"301\"><Host ID=\"5\"/></Cluster>"
                             "</ClusterGroup></DUZodava>";
  m_pFacade->Set("ConfigXml", reload.c_str(), static_cast<int>(reload.size()));
  // The cluster is looked up again after the reload, because a pointer taken earlier could belong
  // to the replaced one.
  ASSERT_NE(m_pEngine->FindCluster(301), nullptr);
  EXPECT_EQ(m_pEngine->FindCluster(301)->Hosts().size(), 1u);
  pClient->Release();
}

// A peer takes its family and routing index from its client, so without a client there is none. A
// new peer has its Blowfish key already but no session key yet.
TEST_F(EngineIntegration, PeersCarryTheClientsFamilyAndTheExchangeKey) {
  auto* pClient = dynamic_cast<qor::zediv::CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
  ASSERT_NE(pClient, nullptr);
  EXPECT_EQ(m_pEngine->NewPeer(nullptr), nullptr);
  qor::zediv::CTAPeer* pPeer = m_pEngine->NewPeer(pClient);
  ASSERT_NE(pPeer, nullptr);
  EXPECT_EQ(pPeer->GetFamily(), 11);
  EXPECT_EQ(pPeer->GetFamilyVersion(), 4);
  EXPECT_EQ(pPeer->GetHeaderTag(), 11);
  EXPECT_EQ(pPeer->GetRoutingIndex(), pClient->GetRoutingIndex());
  EXPECT_TRUE(pPeer->HasBlowfishKey());
  EXPECT_FALSE(pPeer->HasSessionKey());
  // The peer's reference is given back before its client is released.
  pPeer->DelRefCaller();
  pClient->Release();
}

// Naming the module in the configuration does not load it, and neither does setting the option to
// 0; only the value 1 does.
TEST_F(EngineIntegration, TheRelationModuleLoadsOnlyWhenTheProgramTurnsItOn) {
  EXPECT_FALSE(m_pEngine->GetRelationModule().IsLoaded());
  EXPECT_EQ(m_pFacade->Set("RelationModule", 0), 0);
  EXPECT_FALSE(m_pEngine->GetRelationModule().IsLoaded());
  EXPECT_EQ(m_pFacade->Set("RelationModule", 1), 0);
  EXPECT_TRUE(m_pEngine->GetRelationModule().IsLoaded());
}

TEST(CDUZodava, RootKeysOfTheConfigurationVerifyServers) {
  platform::test::TempDir home("zedivroots");
  std::filesystem::create_directories(home.path() / "syscfg/certs");
  // The file must be complete before the engine is created, since the keys are looked for without
  // a start. The temporary stream closes, and so flushes, at the end of this statement.
  std::ofstream(home.path() / "syscfg/certs/QOR.pfx", std::ios::binary) << std::string(260, '\x5a');
  const std::string config =
      "<DUZodava><TCAPI Enable=\"NO\"/><CertRoot><Root Path=\"syscfg/certs/\"/></CertRoot><ClusterGroup/></DUZodava>";
  const std::string homeDir = home.path().string() + "/";
  Engine* pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), homeDir.c_str(), "");
  ASSERT_NE(pFacade, nullptr);
  const CSkepKeyStore& store = pFacade->GetEngine()->KeyStore();
  ASSERT_NE(store.FindRootCert("QOR"), nullptr);
  // Byte 259 is the last of the 260 written, so the key has been read to its end.
  EXPECT_EQ(store.FindRootCert("QOR")->abKey[259], 0x5a);
  EXPECT_EQ(store.FindRootCert("HQ"), nullptr);
  pFacade->Release();
}

}  // namespace
