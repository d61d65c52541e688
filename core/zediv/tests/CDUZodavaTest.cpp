#include "zediv/CDUZodava.h"

#include "zediv/JobClassTable.h"

#include <gtest/gtest.h>

#include <string>

using qor::zediv::CDUZodava;
using qor::zediv::Engine;
using qor::zediv::IJobQueue;

namespace {

const std::string kConfig =
    "<DUZodava><CoreThread ThreadNum=\"1\"/><CoreTimeout JobTimeout=\"3000\"/><TCAPI Enable=\"NO\"/>"
    "<Proxy Server=\"old\" Port=\"81\"/><ClusterGroup/></DUZodava>";

Engine* NewEngine() { return CDUZodava::CreateInstance(kConfig.c_str(), static_cast<int>(kConfig.size()), "", ""); }

void Notify(void*) {}
void OtherNotify(void*) {}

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

TEST(CDUZodava, OptionsChangeTheSettingsAndUnknownNamesAreIgnored) {
  Engine* pEngine = NewEngine();
  const qor::zediv::EngineConfig& config = pEngine->GetEngine()->GetConfig();
  EXPECT_EQ(pEngine->Set("ProXY", 1, "", 8080, 0, "u", "p", 1, "ex"), 0);
  EXPECT_EQ(config.proxy.server, "");
  EXPECT_EQ(config.proxy.port, 8080);
  EXPECT_EQ(pEngine->Set("QORProXY", 2, "relay", 9443), 0);
  EXPECT_EQ(config.qorProxy.server, "relay");
  const std::string reload = "<DUZodava><Proxy Server=\"new\"/></DUZodava>";
  EXPECT_EQ(pEngine->Set("ConfigXml", reload.c_str(), static_cast<int>(reload.size())), 0);
  EXPECT_EQ(config.proxy.server, "new");
  EXPECT_EQ(config.proxy.port, 80);  // missing values go back to their defaults
  EXPECT_EQ(config.qorProxy.server, "");
  EXPECT_EQ(pEngine->Set("ConfigXml", "<broken", 7), 0);
  EXPECT_EQ(config.proxy.server, "new");
  EXPECT_EQ(pEngine->Set("NoSuchOption", 1), -1);
  EXPECT_EQ(pEngine->Set("JobNotify", &Notify, static_cast<void*>(nullptr)), 0);
  EXPECT_EQ(pEngine->Set("JobNotify", &OtherNotify, static_cast<void*>(nullptr)), 0);
  pEngine->Release();
}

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
  EXPECT_EQ(pQueue->GetRefCount(), 3);
  pSync->Release();
  pSync->Release();
  pSync->Release();  // the last release removes the name
  EXPECT_EQ(pEngine->QueryJobQueue("Sync"), nullptr);
  IJobQueue* pAgain = pEngine->CreateJobQueue("Sync", nullptr, nullptr, FALSE, FALSE);
  EXPECT_FALSE(static_cast<qor::zediv::CTASkepJobQueue*>(pAgain)->IsSyncCall());
  IJobQueue* pKept = pEngine->CreateJobQueue("Kept", nullptr, nullptr, FALSE, FALSE);
  ASSERT_NE(pKept, nullptr);
  pAgain->Release();
  pEngine->Release();  // the engine releases its named queues
}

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

}  // namespace
