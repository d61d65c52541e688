/*
 * Checks that registration makes four services reachable by name through a client, each with the
 * class information of its own class.
 */
#include "userdata/UserDataServices.h"

#include "appcore/CDataServiceBase.h"
#include "appcore/IMBClient.h"
#include "services/CTPMSvc.h"
#include "testdoubles/FakeAppCore.h"
#include "testsupport/TempDir.h"
#include "userdata/CBehaviorAnalysisSvc.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CSelfStockDS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UserDataServicesTest, RegistersEveryServiceOfTheListByName) {
  platform::test::TempDir dir("userdata-reg");
  qor::mobile::test::FakeAppCore core(dir.path().string());
  // Registration comes before the client is created, and the services are then looked up through
  // that client.
  RegisterUserDataServices(&core);
  RegisterUserDataServices(nullptr);  // no core: nothing happens
  qor::mobile::IMBClient* pClient = core.CreateMBClient(16, "TPSerSession");
  ASSERT_NE(pClient, nullptr);
  const std::vector<std::pair<std::string, const qor::mobile::DataServiceClassInfo*>> kCases = {
      {"SelfStockDS", &CSelfStockDS::kInfo},
      {"BehaviorAnalysisSvc", &CBehaviorAnalysisSvc::kInfo},
      {"CloudSvc", &CCloudSvc::kInfo},
      {"TPMSvc", &CTPMSvc::kInfo},
  };
  for (const auto& [name, pInfo] : kCases) {
    auto* pService = static_cast<CDataServiceBase*>(pClient->GetDataService(name.c_str()));
    // An unknown name has to stop the test here, since the next line uses the pointer.
    ASSERT_NE(pService, nullptr) << name;
    // Compares addresses, so a different description with equal contents would fail.
    EXPECT_EQ(pService->GetServiceClassInfo(), pInfo) << name;
    EXPECT_EQ(pInfo->nFlag, 1) << name;
  }
}

}  // namespace
