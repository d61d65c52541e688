/*
 * Checks the registration of the market data services from two sides. The first test hands
 * RegisterHQDataServices a core whose data model turns descriptors into text rows, so that names,
 * flags, factories and order are compared as one list. The second runs it on a plain TimerCore and
 * then asks that core for the services by name, which shows that the registered factories really
 * produce objects.
 */
#include "marketdata/RegisterHQDataServices.h"

#include "marketdata/CExchangeRateSvc.h"
#include "marketdata/CHQDataService.h"
#include "marketdata/CHQFileSvc.h"
#include "marketdata/CProtocolSZSDK2QORSrc.h"
#include "marketdata/tests/MaintainDataFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace maintaintest;

// A data model that only records the descriptors it is given.
class RecordingModel : public qor::mobile::IDataModel {
 public:
  int SetOpt(LPCSTR, ...) override { return 0; }
  int GetOpt(LPCSTR, ...) override { return 0; }
  qor::mobile::ILocalCfg* CreateLocalCfg(LPCSTR, int, bool) override { return nullptr; }
  qor::mobile::ILocalCfg* FindLocalCfg(LPCSTR) override { return nullptr; }
  void ReleaseLocalCfg(LPCSTR) override {}
  void RegisterDataService(const qor::mobile::DataServiceClassInfo* pInfo) override {
    // The factory is noted as present or absent, since a function address has no fixed text to
    // compare; a row reads "CHQFileSvc|HQFileSvc|0|factory".
    rows.push_back(std::string(pInfo->lpszClassName) + "|" + pInfo->lpszServiceName + "|" +
                   std::to_string(pInfo->nFlag) + "|" + (pInfo->pfnCreate ? "factory" : "none"));
  }
  qor::mobile::IDataService* GetDataService(qor::mobile::IMBClient*, LPCSTR) override { return nullptr; }
  qor::mobile::IDataService* GetSessionDataService(qor::mobile::ISession*, LPCSTR) override { return nullptr; }
  int AddCfgHook(qor::mobile::ICfgHook*) override { return 0; }
  int RemoveCfgHook(qor::mobile::ICfgHook*) override { return 0; }

  std::vector<std::string> rows;
};

class RecordingCore : public TimerCore {
 public:
  using TimerCore::TimerCore;
  // Registration reaches the model through this getter, so overriding it is enough to catch the
  // descriptors.
  qor::mobile::IDataModel* GetDataModel() override { return &model; }
  RecordingModel model;
};

TEST(RegisterHQDataServicesTest, DescriptorsAreRegisteredInTheirOrder) {
  platform::test::TempDir dir("registerhq");
  RecordingCore core(dir.path().string());
  RegisterHQDataServices(&core);
  // Comparing whole vectors makes a missing, doubled or swapped registration fail, not just a
  // wrong field.
  EXPECT_EQ(core.model.rows,
            (std::vector<std::string>{
                "CHQDataService|HQDataService|1|factory",
                "CHQDataMaintainSvr|HQDataMaintainSvr|1|factory",
                "CExchangeRateSvc|ExchangeRateSvc|1|factory",
                "CHQFileSvc|HQFileSvc|0|factory",
                "CProtocolSZSDK2QORSrc|ProtocolSZSDK2QORSrc|1|factory",
                "CPageReqPartitionSvc|PageReqPartitionSvc|1|factory",
            }));
  RegisterHQDataServices(nullptr);  // no core: nothing to do
}

TEST(RegisterHQDataServicesTest, TheModelMakesEachServiceByName) {
  platform::test::TempDir dir("registerhq");
  TimerCore core(dir.path().string());
  qor::mobile::IMBClient* client = core.CreateMBClient(16, "HQSession");
  RegisterHQDataServices(&core);
  // The cast gives null for an unknown name and for an object of another class, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<CHQDataService*>(core.GetDataService(client, "HQDataService")), nullptr);
  EXPECT_NE(dynamic_cast<CHQFileSvc*>(core.GetDataService(client, "HQFileSvc")), nullptr);
  EXPECT_NE(dynamic_cast<CExchangeRateSvc*>(core.GetDataService(nullptr, "ExchangeRateSvc")), nullptr);
  // These two are checked for existence alone, and are made without a client.
  EXPECT_NE(core.GetDataService(nullptr, "HQDataMaintainSvr"), nullptr);
  EXPECT_NE(core.GetDataService(nullptr, "PageReqPartitionSvc"), nullptr);
  EXPECT_NE(dynamic_cast<CProtocolSZSDK2QORSrc*>(core.GetDataService(client, "ProtocolSZSDK2QORSrc")), nullptr);
}

}  // namespace
