/*
 * Tests the configuration service as a client reaches it, by name through the data model. The
 * fixture registers the utility services on a fake core, and most tests then drive GetOpt, SetOpt
 * or AsyncNotify. Local answers are checked on the jobs queued in the fake session, down to the
 * exact bytes of the IX text. Configuration entries are checked both through the service and in
 * the files on disk, including which file names and folders are refused.
 */
#include "services/CCfgService.h"

#include "services/LocalAnswerIXText.h"
#include "services/UtilityServices.h"
#include "services/tests/ServicesFixture.h"

#include "docs/CJsonVariant.h"
#include "ix/ixfunc.h"

#include <filesystem>

namespace {

using namespace servicetest;

class CfgServiceTest : public ServiceTest {
 protected:
  // Service() looks the service up by name, so the descriptors must be registered before a test
  // body runs.
  CfgServiceTest() { RegisterUtilityServices(&core_); }

  CCfgService& Service() { return *static_cast<CCfgService*>(client_->GetDataService("CfgService")); }

  std::string Read(const std::string& json, int* pResult = nullptr) {
    // Starts with text so that a call which should clear the output can be told from one that
    // leaves it alone.
    char szOut[64] = "stale";
    const int nResult =
        Service().GetOpt("CfgData", json.c_str(), static_cast<int>(json.size()), szOut, static_cast<int>(sizeof szOut));
    if (pResult) *pResult = nResult;
    return szOut;
  }

  // Returns the result code alone; the small output buffer is there because the call takes one.
  int Write(const std::string& json) {
    char szOut[8] = {};
    return Service().GetOpt("CfgData", json.c_str(), static_cast<int>(json.size()), szOut, 8);
  }
};

TEST_F(CfgServiceTest, RegistersInOrderAndReplacesEarlierNames) {
  std::vector<std::string> names;
  for (const auto* pInfo : UtilityServiceTable()) names.emplace_back(pInfo->lpszServiceName);
  // The order is part of the contract, so the names are compared as a whole list and not as a set.
  EXPECT_EQ(names,
            (std::vector<std::string>{"CfgService", "UpgradeService", "CryptoSvr", "ErrorSvc", "TPConTestSvc",
                                      "FileSecurityMagSvc", "DataCache", "PushMsgBackSvc", "CacheUserInfo",
                                      "HQRightCtrl", "MoreLinkSvc"}));
  for (const auto* pInfo : UtilityServiceTable()) EXPECT_EQ(pInfo->nFlag, 1) << pInfo->lpszServiceName;

  // A descriptor registered before under the same name gives way.
  static const qor::mobile::DataServiceClassInfo kEarlier = {
      "CEarlier", "CfgService", 8, 1,
      [](qor::mobile::IMBClient*, qor::mobile::IAppCore*) { return static_cast<qor::mobile::IDataService*>(nullptr); }};
  // A second core with its own folder, so the earlier descriptor does not disturb the fixture's
  // core.
  qor::mobile::test::FakeAppCore other((dir_.path() / "other").string());
  other.GetDataModel()->RegisterDataService(&kEarlier);
  RegisterUtilityServices(&other);
  qor::mobile::IMBClient* pClient = other.CreateMBClient(16, "S");
  auto* pService = static_cast<CCfgService*>(pClient->GetDataService("CfgService"));
  // The earlier descriptor's factory returns null, so a null here would mean that it was still in
  // use.
  ASSERT_NE(pService, nullptr);
  // Compared by address: the service must come from this very descriptor, not from another one of
  // the same name.
  EXPECT_EQ(pService->GetServiceClassInfo(), &CCfgService::kInfo);
}

// The local answer as the IX library writes it: the request's keyed layout, the two fields,
// one row and the return line.
TEST_F(CfgServiceTest, LocalAnswerBodyIsTheGoldenIXText) {
  RegisterUtilityServices(&core_);
  CCfgService& service = Service();
  CJsonVariant* pContent = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  CJsonVariant::SetItem(pContent, "a", CJsonVariant::NewInteger(1));
  service.AsyncNotify(pContent, "ErrorNotify", "0", 7, "bad", false);
  // Released before the queued body is examined, so the answer must already hold its own text of
  // the content.
  CJsonVariant::Release(pContent);
  ASSERT_FALSE(session_->queued.empty());
  const auto* pJob = static_cast<FakeJob*>(session_->queued.back().pIJob);
  EXPECT_EQ(pJob->className, "CTAJob_InetTQL");
  EXPECT_EQ(pJob->name, "Local:ErrorNotify");
  // Error flag clear: no error options, but the return line carries code and text.
  EXPECT_EQ(pJob->errType, 0);
  EXPECT_EQ(pJob->errInfo, "");
  // 2850: a headed answer of version 2 with keys and dynamic fields, the layout the request
  // of the name gives it.
  const std::string golden = IXVersionLine(2850, "Local:ErrorNotify", "\r\n") +
      "7|bad|1|||\r\n"
      "1,Content|2,ContentType|\r\n"
      "{\"a\": 1}|0|\r\n" +
      std::string(1, '\0');
  EXPECT_EQ(pJob->body, golden);
}

TEST_F(CfgServiceTest, LocalAnswerNamesAreCutAndErrorsFlagged) {
  CCfgService& service = Service();
  // Without a name the service's own name is used, as the first check below shows.
  service.AsyncNotify(nullptr, nullptr, "0", 0, "", false);
  service.AsyncNotify(nullptr, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "0", 9, "why", true);
  ASSERT_EQ(session_->queued.size(), 2u);
  const auto* pOwnName = static_cast<FakeJob*>(session_->queued[0].pIJob);
  const auto* pCut = static_cast<FakeJob*>(session_->queued[1].pIJob);
  EXPECT_EQ(pOwnName->name, "Local:CfgService");
  // "Local:" takes 6 characters and 25 of the 36 given are kept, which makes the 31 checked below.
  EXPECT_EQ(pCut->name, "Local:ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(pCut->name.size(), 31u);
  // With the error flag set, the code 9 is expected in both the error type and the error code,
  // unlike the unflagged answer in the test above.
  EXPECT_EQ(pCut->errType, 9);
  EXPECT_EQ(pCut->errCode, 9);
  EXPECT_EQ(pCut->errInfo, "why");
}

TEST_F(CfgServiceTest, UserCfgRoundTripsThroughTheUserRootFile) {
  CCfgService& service = Service();
  EXPECT_EQ(service.SetOpt("SetUserCfg", "Sync", "Auto", "1", "Public"), 0);
  char szOut[16] = {};
  EXPECT_EQ(service.GetOpt("GetUserCfg", "Sync", "Auto", "0", szOut, static_cast<int>(sizeof szOut), "Public"), 0);
  EXPECT_STREQ(szOut, "1");
  // A missing key is no failure: the default is copied out and the result is still 0.
  EXPECT_EQ(service.GetOpt("GetUserCfg", "Sync", "Missing", "dflt", szOut, static_cast<int>(sizeof szOut), "Public"),
            0);
  EXPECT_STREQ(szOut, "dflt");
  const std::string file = std::string(core_.appInfo.GetUserRootPath()) + "UserSetCfg.json";
  // Looks in the file itself, so a value held only in memory would not pass.
  EXPECT_NE(cfgtest::ReadFile(file).find("\"Auto\""), std::string::npos);
  // 1 is the result for a key the service does not handle.
  EXPECT_EQ(service.GetOpt("NoSuchKey"), 1);
}

TEST_F(CfgServiceTest, CfgDataReadsAndWritesEntries) {
  const std::string set =
      R"({"QORID":"","OperActive":"Set","RelativeName":"web.json","Path":"A/B","Key":"k","Value":"v"})";
  EXPECT_EQ(Write(set), 0);
  // "Flush" absent: the file is saved.
  EXPECT_NE(cfgtest::ReadFile(std::string(core_.GetHomePath()) + "web.json").find("\"k\""), std::string::npos);
  int nResult = -1;
  EXPECT_EQ(Read(R"({"QORID":"","OperActive":"Get","RelativeName":"web.json","Path":"A/B","Key":"k"})", &nResult), "v");
  EXPECT_EQ(nResult, 0);
  // Another writer changes the file: only a reload sees it.
  cfgtest::WriteFile(std::string(core_.GetHomePath()) + "web.json", R"({"A":{"B":{"k":"w"}}})");
  // Left without its closing brace so that the two reads can add members or close it. With no
  // "OperActive" the call acts as a read.
  const std::string get = R"({"QORID":"","RelativeName":"web.json","Path":"A/B","Key":"k")";
  EXPECT_EQ(Read(get + "}"), "v");
  EXPECT_EQ(Read(get + R"(,"Reload":true})"), "w");
  // The client's own file by its user id.
  EXPECT_EQ(
      Write(R"({"QORID":"qorid","OperActive":"Set","RelativeName":"mine.json","Path":"P","Key":"x","Value":"1"})"), 0);
  EXPECT_EQ(Read(R"({"QORID":"qorid","RelativeName":"mine.json","Path":"P","Key":"x"})"), "1");
  EXPECT_TRUE(std::filesystem::exists(std::string(client_->GetUserPath()) + "mine.json"));
  // Unparsable text: nothing done, 0.
  EXPECT_EQ(Read("{not json", &nResult), "");
  EXPECT_EQ(nResult, 0);
}

TEST_F(CfgServiceTest, CfgDataStaysInsideTheCoreFolders) {
  struct Case {
    std::string members;
    int nResult;
  };
  // The temp folder is one of the accepted places, so it serves both for a valid CfgHomeType and
  // as the start of one that climbs out with "../".
  const std::string tmp = core_.GetTmpPath();
  // Result 0 means the write was accepted, 1 that it was refused. A null CfgHomeType counts as
  // absent. Names with a folder part, absolute, empty or missing names, folders other than the
  // core's and an unknown user id are refused.
  const Case cases[] = {
      {R"("RelativeName":"plain.json")", 0},
      {R"("RelativeName":"plain.json","CfgHomeType":null)", 0},
      {R"("RelativeName":"plain.json","CfgHomeType":")" + tmp + "\"", 0},
      {R"("RelativeName":"../escape.json")", 1},
      {R"("RelativeName":"sub/inner.json")", 1},
      {R"("RelativeName":"/etc/passwd")", 1},
      {R"("RelativeName":"..")", 1},
      {R"("RelativeName":"")", 1},
      {R"("CfgHomeType":")" + tmp + "\"", 1},
      {R"("RelativeName":"plain.json","CfgHomeType":"/")", 1},
      {R"("RelativeName":"plain.json","CfgHomeType":")" + tmp + "../\"", 1},
      {R"("QORID":"nobody","RelativeName":"plain.json")", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // The empty QORID is added unless the case brings its own, so the member does not appear
    // twice.
    const std::string qorid = c.members.find("QORID") == std::string::npos ? R"("QORID":"",)" : "";
    // Each case is a write, so one that got through would leave a file behind for the checks after
    // the loop.
    const std::string json = "{" + qorid + c.members + R"(,"OperActive":"Set","Path":"P","Key":"k","Value":"1"})";
    EXPECT_EQ(Write(json), c.nResult);
  }
  // Result codes alone would not show a file written before the refusal, so two places
  // "../escape.json" might lead to are checked as well.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "home" / "escape.json"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "escape.json"));
  // The counterpart: naming the temp folder as CfgHomeType really puts the file there.
  EXPECT_TRUE(std::filesystem::exists(tmp + "plain.json"));
}

}  // namespace
