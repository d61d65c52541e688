/*
 * Exercises the data model of a FakeAppCore over a temporary folder and checks what it keeps
 * alive, and for whom. Configurations are found again by path and services by owner and name, so a
 * repeated request has to give back the object made the first time. The fixture registers two
 * services before a test asks for one, because a lookup under an unknown name gives null. Uninit
 * on the core ends the services and the client's session, and the JSON configuration reaches the
 * disk by then.
 */
#include "appcore/CCfgOther.h"
#include "appcore/CDataModel.h"
#include "testdoubles/CfgTestSupport.h"
#include "appcore/tests/TestServices.h"
#include "testdoubles/FakeAppCore.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace qor::mobile;
using namespace qor::mobile::test;
using svctest::DependentService;
using svctest::RecordingService;

class CDataModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = std::make_unique<FakeAppCore>(dir_.path().string());
    model_ = core_->GetDataModel();
    model_->RegisterDataService(&RecordingService::kInfo);
    model_->RegisterDataService(&DependentService::kInfo);
  }
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }

  // Declared before core_ and therefore destroyed after it, so the folder still exists while the
  // core goes.
  platform::test::TempDir dir_{"datamodel"};
  std::unique_ptr<FakeAppCore> core_;
  // Borrowed from core_ and not released here; it is of no use once the core is gone.
  IDataModel* model_ = nullptr;
};

TEST_F(CDataModelTest, OneConfigurationPerPathByKind) {
  struct Case {
    const char* name;
    int nKind;
    int nType;
    bool bOther;
    bool bEncrypted;
  };
  const Case cases[] = {
      {"a.json", CfgType_Json, CfgType_Json, false, false},
      {"b.xml", CfgType_XML, CfgType_XML, false, false},
      {"c.ini", CfgType_INI, CfgType_INI, false, false},
      {"m.json", CfgType_MemCache, CfgType_MemCache, false, false},
      {"o.txt", 7, 7, true, false},
      {"n.txt", -1, -1, true, false},
      {"e.dax", CfgType_XML, CfgType_XML, false, true},
      {"u.DAX", CfgType_XML, CfgType_XML, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ILocalCfg* pICfg = model_->CreateLocalCfg(PathOf(c.name).c_str(), c.nKind, false);
    ASSERT_NE(pICfg, nullptr);
    EXPECT_EQ(pICfg->GetCfgType(), c.nType);
    EXPECT_EQ(dynamic_cast<CCfgOther*>(pICfg) != nullptr, c.bOther);
    // e.dax reports itself encrypted and u.DAX does not, although both are asked for as XML: the
    // case of the extension counts.
    EXPECT_EQ(dynamic_cast<CLocalCfgBase*>(pICfg)->IsEncrypted(), c.bEncrypted);
    // The second request names another kind and the opposite flag and still gets the first object.
    // The path alone decides, and the kind matters only at creation.
    EXPECT_EQ(model_->CreateLocalCfg(PathOf(c.name).c_str(), CfgType_INI, true), pICfg);
    EXPECT_EQ(model_->FindLocalCfg(PathOf(c.name).c_str()), pICfg);
  }
  EXPECT_EQ(model_->FindLocalCfg(PathOf("none.json").c_str()), nullptr);
}

TEST_F(CDataModelTest, ReleaseClearsAndHooksReachExistingConfigurations) {
  ILocalCfg* pA = model_->CreateLocalCfg(PathOf("a.json").c_str(), CfgType_Json, true);
  pA->SetInt("S", "K", 1, -1, false);
  cfgtest::RecordingCfgHook hook;
  model_->AddCfgHook(&hook);
  ILocalCfg* pB = model_->CreateLocalCfg(PathOf("b.json").c_str(), CfgType_Json, true);
  pA->SetInt("S", "K", 2, -1, false);
  pB->SetInt("S", "K", 3, -1, false);
  // b.json was created after the hook was added, so its change to 3 is not recorded; only the
  // change of a.json to 2 is.
  EXPECT_EQ(hook.calls, std::vector<std::string>{"change:S/K=2"});
  model_->RemoveCfgHook(&hook);
  pA->SetInt("S", "K", 4, -1, false);
  EXPECT_EQ(hook.calls.size(), 1u);
  model_->ReleaseLocalCfg(PathOf("a.json").c_str());
  // Releasing empties the object but does not delete it: pA can still be read, and the path still
  // leads to it.
  EXPECT_EQ(cfgtest::CfgText(*pA), "null");
  EXPECT_EQ(model_->FindLocalCfg(PathOf("a.json").c_str()), pA);
}

TEST_F(CDataModelTest, OneServiceInstancePerOwnerAndName) {
  IMBClient* pA = core_->CreateMBClient(16, "A");
  IMBClient* pB = core_->CreateMBClient(16, "B");
  IDataService* pAService = model_->GetDataService(pA, "RecordingSvc");
  ASSERT_NE(pAService, nullptr);
  EXPECT_EQ(model_->GetDataService(pA, "RecordingSvc"), pAService);
  EXPECT_NE(model_->GetDataService(pB, "RecordingSvc"), pAService);
  EXPECT_NE(model_->GetDataService(nullptr, "RecordingSvc"), pAService);
  // By class name: a second instance for the same owner.
  IDataService* pByClass = model_->GetDataService(pA, "CRecordingService");
  ASSERT_NE(pByClass, nullptr);
  EXPECT_NE(pByClass, pAService);
  EXPECT_EQ(model_->GetDataService(pA, "NoSuchService"), nullptr);
  EXPECT_EQ(model_->GetSessionDataService(pB->GetSession(), "RecordingSvc"),
            model_->GetDataService(pB, "RecordingSvc"));
  // The four are A by name, B by name, the null owner by name, and A by class name. Repeated
  // lookups and the unknown name add none.
  EXPECT_EQ(RecordingService::s_nLive, 4);
  // The services hold their clients' references; the hooks sit on the clients' sessions.
  EXPECT_TRUE(core_->sessionManager.Session("A")->HasHook(dynamic_cast<IEventHook*>(pAService)));
}

TEST_F(CDataModelTest, FactoryMayAskForAnotherService) {
  IMBClient* pA = core_->CreateMBClient(16, "A");
  auto* pDependent = dynamic_cast<DependentService*>(model_->GetDataService(pA, "DependentSvc"));
  ASSERT_NE(pDependent, nullptr);
  // The lookup made while DependentSvc was being created must have left its result in the model,
  // or this later lookup would create a second RecordingSvc.
  EXPECT_EQ(pDependent->pIOther, model_->GetDataService(pA, "RecordingSvc"));
}

TEST_F(CDataModelTest, TeardownDeletesServicesThenReleasesClients) {
  IMBClient* pA = core_->CreateMBClient(16, "A");
  model_->GetDataService(pA, "RecordingSvc");
  model_->GetDataService(nullptr, "RecordingSvc");
  EXPECT_EQ(RecordingService::s_nLive, 2);
  ILocalCfg* pCfg = model_->CreateLocalCfg(PathOf("t.json").c_str(), CfgType_Json, false);
  pCfg->SetInt("S", "K", 5, -1, false);
  // Taken as a baseline because the count is static and may include jobs from elsewhere; Uninit
  // must leave it unchanged.
  const int nLiveJobs = FakeJob::LiveCount();
  core_->Uninit();
  EXPECT_EQ(RecordingService::s_nLive, 0);
  EXPECT_EQ(core_->sessionManager.destroyed, std::vector<std::string>{"A"});
  EXPECT_EQ(FakeJob::LiveCount(), nLiveJobs);
  // The JSON file was written when its object went.
  EXPECT_EQ(cfgtest::ReadFile(PathOf("t.json")), R"({"S": {"K": 5}})");
}

}  // namespace
