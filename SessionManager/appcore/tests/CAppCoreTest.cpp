/*
 * Drives CAppCore through start-up, options, clients, timers, cache clearing and shutdown against
 * a fake host and a fake session manager. The fixture writes configuration files into a temporary
 * home folder, builds the core with a factory and a clock it controls, and registers data services
 * whose factories only note their names. Tests then compare what the core passed to the manager,
 * which services it asked for and in what order, and what it left on disk. The last test runs Init
 * against a service factory on another thread to catch a deadlock.
 */
#include "appcore/CAppCore.h"

#include "appcore/IDataService.h"
#include "testdoubles/CfgTestSupport.h"
#include "testdoubles/FakeAppInfo.h"
#include "testdoubles/FakeSessionManager.h"
#include "testsupport/TempDir.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdarg>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qor::mobile;
using namespace qor::mobile::test;

// The names the core asked the data model for; no service is made.
std::vector<std::string>& Asked() {
  // The list outlives each test, so SetUp has to clear it before a new core starts asking.
  static std::vector<std::string> asked;
  return asked;
}

// DataServiceClassInfo takes a plain function that cannot carry its own name, so the template
// number selects it. Returning null means no service object exists to be released.
template <int N>
IDataService* Record(IMBClient*, IAppCore*) {
  static const char* const kNames[] = {"HQDataMaintainSvr", "ExchangeRateSvc",     "PushMsgBackSvc", "HQRightCtrl",
                                       "DataCache",         "PageReqPartitionSvc", "MoreLinkSvc",    "CacheUserInfo"};
  Asked().push_back(kNames[N]);
  return nullptr;
}

// The number in Record<N> must agree with the position of the name in kNames; otherwise the order
// checks would report the wrong service.
const DataServiceClassInfo kInfos[] = {
    {"C0", "HQDataMaintainSvr", 0, 0, Record<0>}, {"C1", "ExchangeRateSvc", 0, 0, Record<1>},
    {"C2", "PushMsgBackSvc", 0, 0, Record<2>},    {"C3", "HQRightCtrl", 0, 0, Record<3>},
    {"C4", "DataCache", 0, 0, Record<4>},         {"C5", "PageReqPartitionSvc", 0, 0, Record<5>},
    {"C6", "MoreLinkSvc", 0, 0, Record<6>},       {"C7", "CacheUserInfo", 0, 0, Record<7>},
};

// A service made on another thread while Init runs: its factory runs under the data model's
// lock, waits until Init has begun and then calls back into the core.
std::atomic<bool>& InitBegun() {
  static std::atomic<bool> begun{false};
  return begun;
}

std::atomic<bool>& InFactory() {
  static std::atomic<bool> inFactory{false};
  return inFactory;
}

// Reports that it is running, waits for Init to begin and then calls into the core, so that both
// threads are inside at once. The ten-second limit lets it go on even if Init never starts.
IDataService* CallBackIntoCore(IMBClient*, IAppCore* pICore) {
  InFactory() = true;
  platform::test::waitFor([] { return InitBegun().load(); }, std::chrono::seconds(10));
  pICore->FindMBClientByName("nobody");
  return nullptr;
}

const DataServiceClassInfo kCallBackInfo = {"CB", "CallBackSvc", 0, 0, CallBackIntoCore};

// The home folder is the first thing Init asks of its host.
class InitSignallingAppInfo : public FakeAppInfo {
 public:
  using FakeAppInfo::FakeAppInfo;
  LPCSTR GetAppHomePath() override {
    // The flag is raised before the base call, so the waiting factory is released while Init is
    // still under way.
    InitBegun() = true;
    return FakeAppInfo::GetAppHomePath();
  }
};

// An engine object that keeps what it was given as "ConfigXml" (text, length).
struct FakeEngine : qor::IObject {
  // The variable arguments must be read in the order and with the types the core passes: first the
  // text, then an int length. The copy goes by that length and not by a terminator.
  int _set(LPCSTR lpszName, va_list args) override {
    if (std::string(lpszName) != "ConfigXml") return -1;
    const LPCSTR lpszText = va_arg(args, LPCSTR);
    const int nLength = va_arg(args, int);
    configXml.assign(lpszText, static_cast<size_t>(nLength));
    return 0;
  }
  int _get(LPCSTR, va_list) override { return -1; }
  void _release() override {}
  std::string configXml;
};

// Members are destroyed in reverse order of declaration, so the core goes before the host info it
// was given and before the temporary folder.
class CAppCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Asked().clear();
    MakeCore();
  }

  void MakeCore() {
    // The factory hands the manager over to the core and keeps only a plain pointer for the
    // checks, which is valid no longer than the core keeps the manager. The clock reads now_ at
    // each call, so a test moves time by changing that member.
    core_ = std::make_unique<CAppCore>(
        [this](IAppCore*) {
          auto manager = std::make_unique<FakeSessionManager>();
          manager->initResult = initResult_;
          manager_ = manager.get();
          return manager;
        },
        [this] { return now_; });
    for (const DataServiceClassInfo& info : kInfos) core_->GetDataModel()->RegisterDataService(&info);
  }

  void Write(const std::string& rel, const std::string& text) {
    const fs::path path = fs::path(info_.GetAppHomePath()) / rel;
    fs::create_directories(path.parent_path());
    cfgtest::WriteFile(path.string(), text);
  }

  void WriteZediv() { Write("syscfg/zediv.xml", "<DUZodava><ClusterGroup/></DUZodava>"); }

  platform::test::TempDir dir_{"appcore"};
  FakeAppInfo info_{dir_.path().string()};
  std::unique_ptr<CAppCore> core_;
  FakeSessionManager* manager_ = nullptr;
  int initResult_ = 0;
  INT64 now_ = 1700000000;
};

TEST_F(CAppCoreTest, InitFromSyscfgJson) {
  // Level 3 is expected to reach the engine as 5, and a MaxLogSize of 0 as 1073741824, which is 1
  // GiB, not as zero.
  Write("syscfg.json",
        R"({"Public": {"LogLevel": 3, "MaxLogSize": 0, "MachInfo": 7, "UserPath": "user", "QSID": "55",)"
        R"( "DeviceName": "dev"}, "HQRightCtrl": false})");
  WriteZediv();
  ASSERT_EQ(core_->Init(&info_), 0);
  EXPECT_TRUE(core_->IsInitialised());
  EXPECT_EQ(core_->GetMachFlag(), 7);
  // The engine's log settings are in the configuration the session manager got.
  const std::string& cfg = manager_->engineCfg;
  for (const std::string& attribute :
       {std::string("Level=\"5\""), std::string("MaxSize=\"1073741824\""), std::string("On=\"1\""),
        std::string("Flush=\"YES\""), "Path=\"" + std::string(info_.GetLogPath()) + "zediv.log\""})
    EXPECT_NE(cfg.find(attribute), std::string::npos) << attribute << " in " << cfg;
  // "HQRightCtrl": false is present, so the service is asked for; no worker without RunThreadTime.
  EXPECT_EQ(Asked(),
            (std::vector<std::string>{"HQDataMaintainSvr", "ExchangeRateSvc", "PushMsgBackSvc", "HQRightCtrl",
                                      "DataCache", "PageReqPartitionSvc", "MoreLinkSvc"}));
  EXPECT_FALSE(core_->IsWorkerRunning());
  EXPECT_EQ(std::string(core_->GetUserPath()), std::string(info_.GetAppHomePath()) + "user/");
  EXPECT_EQ(core_->GetQSID(), 55);
  EXPECT_STREQ(core_->GetDeviceName(), "dev");
  // The home path already ends in a slash, as the user path above shows, so this expectation has
  // two of them.
  EXPECT_EQ(std::string(core_->GetHQCfgPath()), std::string(info_.GetAppHomePath()) + "/");
}

TEST_F(CAppCoreTest, InitFromQscfgIniAndLogLevels) {
  Write("syscfg/qscfg.ini", "[Public]\nLogLevel=2\nMaxLogSize=4096\n");
  WriteZediv();
  ASSERT_EQ(core_->Init(&info_), 0);
  // The ini text sets no MachInfo, so this is the default.
  EXPECT_EQ(core_->GetMachFlag(), 3);
  // Level 2 in the file becomes 0 in the engine's configuration, and a MaxLogSize other than 0 is
  // passed on unchanged.
  EXPECT_NE(manager_->engineCfg.find("Level=\"0\""), std::string::npos) << manager_->engineCfg;
  EXPECT_NE(manager_->engineCfg.find("MaxSize=\"4096\""), std::string::npos) << manager_->engineCfg;
  // Here the HQRightCtrl key is absent altogether; in the JSON test its mere presence, even as
  // false, was enough to have the service asked for.
  EXPECT_EQ(std::count(Asked().begin(), Asked().end(), "HQRightCtrl"), 0);
}

TEST_F(CAppCoreTest, SessionManagerErrorIsPassedThrough) {
  // The result has to be set before the core is made again, so that the new manager carries it.
  initResult_ = 7;
  MakeCore();
  WriteZediv();
  EXPECT_EQ(core_->Init(&info_), 7);
  EXPECT_FALSE(core_->IsInitialised());
  // A failed Init leaves no data model behind, so callers have to expect null here; no service was
  // asked for either.
  EXPECT_EQ(core_->GetDataModel(), nullptr);
  EXPECT_TRUE(Asked().empty());
}

// The loop value is both the setting and the expected count: 0 gives no worker and no
// CacheUserInfo request, 1 gives the worker and one request. The second round also shows that the
// same core can be initialised again after Uninit.
TEST_F(CAppCoreTest, RunThreadTimeStartsTheTimerWorkerAndUninitStopsIt) {
  for (int run : {0, 1}) {
    SCOPED_TRACE(run);
    Asked().clear();
    MakeCore();
    Write("syscfg.json", R"({"Public": {"RunThreadTime": )" + std::to_string(run) + "}}");
    WriteZediv();
    ASSERT_EQ(core_->Init(&info_), 0);
    EXPECT_EQ(core_->IsWorkerRunning(), run == 1);
    EXPECT_EQ(std::count(Asked().begin(), Asked().end(), "CacheUserInfo"), run);
    if (run == 1) {
      core_->Uninit();
      EXPECT_FALSE(core_->IsWorkerRunning());
      ASSERT_EQ(core_->Init(&info_), 0);
      EXPECT_TRUE(core_->IsWorkerRunning());
    }
    core_.reset();  // the destructor runs Uninit
  }
}

TEST_F(CAppCoreTest, OptionsCommandsAndClients) {
  WriteZediv();
  ASSERT_EQ(core_->Init(&info_), 0);
  // For type 4 the core reports its own name, "ChinaUnicom", whatever text was given, while type 2
  // below keeps the caller's "wifi".
  core_->SetOpt("SetNetworkStatus", 4, "any");
  int type = 0;
  char name[32] = {};
  core_->GetOpt("GetNetworkStatus", &type, name, static_cast<int>(sizeof(name)));
  EXPECT_EQ(type, 4);
  EXPECT_STREQ(name, "ChinaUnicom");
  core_->SetOpt("SetNetworkStatus", 2, "wifi");
  core_->GetOpt("GetNetworkStatus", &type, name, static_cast<int>(sizeof(name)));
  EXPECT_STREQ(name, "wifi");
  // Pairs of option level and the level the manager receives. The mapping is not that of the
  // configuration file: 2 becomes 4 here but 0 in the ini test.
  for (const auto& [level, engine] : std::vector<std::pair<int, int>>{{1, 0}, {2, 4}, {4, 4}}) {
    core_->SetOpt("SetLogLevel", level);
    EXPECT_EQ(manager_->logLevel, engine) << level;
  }
  EXPECT_EQ(core_->SetOpt("NoSuchKey"), 0);
  // Command 2 answers with a running count, so two equal calls give 1 and then 2.
  EXPECT_EQ(core_->ExecCmd(2, 0, 0, 0, 0), 1);
  EXPECT_EQ(core_->ExecCmd(2, 0, 0, 0, 0), 2);
  FakeEngine engine;
  // The engine is a local object, so the pointer is cleared again before the test ends and the
  // core shuts down.
  manager_->duZodava = &engine;
  EXPECT_EQ(core_->ExecCmd(1, 0, 0, 0, 0), 0);  // the engine configuration as the core holds it
  EXPECT_NE(engine.configXml.find("<ClusterGroup"), std::string::npos) << engine.configXml;
  EXPECT_NE(engine.configXml.find("zediv.log"), std::string::npos) << engine.configXml;
  info_.zedivCfgText = "<DUZodava from=\"host\"/>";
  EXPECT_EQ(core_->ExecCmd(1, 0, 0, 0, 0), 0);  // the host's text wins when it has one
  EXPECT_EQ(engine.configXml, info_.zedivCfgText);
  manager_->duZodava = nullptr;
  EXPECT_EQ(core_->ExecCmd(9, 0, 0, 0, 0), 0);

  std::vector<IMBClient*> clients;
  for (const char* session : {"A", "B", "C"}) {
    clients.push_back(core_->CreateMBClient(16, session));
    // The test goes on using these plain pointers after RemoveMBClient, so it needs a reference of
    // its own, which the loop at the end gives back.
    clients.back()->AddRef();  // as the host keeps them
  }
  IMBClient* first = nullptr;
  // The result is the number of clients that exist, 3, even though the array has room for only
  // one; the first one created comes first.
  EXPECT_EQ(core_->GetMBClients(&first, 1), 3);
  EXPECT_EQ(first, clients[0]);
  // Forty characters go in and 31 are kept.
  core_->SetQORID(std::string(40, '9').c_str());
  EXPECT_EQ(std::string(core_->GetQORID()), std::string(31, '9'));
  EXPECT_EQ(core_->FindMBClientBySessionName("B"), clients[1]);
  core_->RemoveMBClient("B");
  EXPECT_EQ(core_->FindMBClientBySessionName("B"), nullptr);
  // The owner lets its clients go before the core (their sessions go with the manager).
  for (IMBClient* client : clients) {
    // The name is read before Release, since the client may be gone afterwards. "B" was removed
    // earlier, so this loop also removes a name that is no longer known.
    core_->RemoveMBClient(client->GetSessionName());
    client->Release();
  }
}

// Runs without Init: timers need only the clock and the pump call. Time moves only when now_ does,
// so the counts are exact.
TEST_F(CAppCoreTest, TimersRunOnTheHostsPump) {
  struct Counter : IMBTimer {
    int fired = 0;
    void OnTimer(int) override { ++fired; }
  } counter;
  const int id = core_->SetTimer(1, &counter, true);
  for (int i = 0; i < 4; ++i) {
    ++now_;
    core_->RunMainThreadTimers();
  }
  // Four steps of one unit give two firings and not four, so a timer set with 1 does not fire at
  // every step.
  EXPECT_EQ(counter.fired, 2);
  // The counter is a local object, so its timer must be gone before it is. The two further steps
  // would have been enough for another firing.
  core_->KillTimer(id);
  ++now_;
  ++now_;
  core_->RunMainThreadTimers();
  EXPECT_EQ(counter.fired, 2);
}

TEST_F(CAppCoreTest, ClearCacheRemovesTheListedFiles) {
  WriteZediv();
  ASSERT_EQ(core_->Init(&info_), 0);
  const fs::path tmp = info_.GetTmpPath();
  // Write joins its argument to the home folder, so the home prefix is cut off first; joining an
  // absolute path would replace the folder instead of extending it.
  for (const char* name : {"a.zip", "b.ZIP", "keep.txt", "HQFileCache/x.dat", "HQFileCache/sub/y.dat",
                           "HQFileInfo.json", "datacache.json"})
    Write((tmp / name).string().substr(std::string(info_.GetAppHomePath()).size()), "x");
  core_->ClearCache();
  // The zip extension matches in either case. Inside HQFileCache everything goes, subfolders
  // included, but the folder itself stays.
  for (const char* gone :
       {"a.zip", "b.ZIP", "HQFileCache/x.dat", "HQFileCache/sub", "HQFileInfo.json", "datacache.json"})
    EXPECT_FALSE(fs::exists(tmp / gone)) << gone;
  EXPECT_TRUE(fs::exists(tmp / "keep.txt"));
  EXPECT_TRUE(fs::exists(tmp / "HQFileCache"));
}

TEST_F(CAppCoreTest, DefaultHostsAreSavedAfterInitAndGoneAfterClearCache) {
  Write("syscfg/zediv.xml",
        "<DUZodava><ClusterGroup><Cluster ID=\"300\"><Host ID=\"2\"/></Cluster></ClusterGroup></DUZodava>");
  ASSERT_EQ(core_->Init(&info_), 0);
  core_->SetDefHost("300", "2", false);
  core_->SetDefHost("300", "9", false);  // not listed: refused
  char host[8] = {};
  // Starts as true so that the false expected below must have been written by GetDefHost.
  bool balance = true;
  ASSERT_TRUE(core_->GetDefHost("300", host, sizeof(host), &balance));
  EXPECT_STREQ(host, "2");
  EXPECT_FALSE(balance);
  // The file is read while the core is still alive, so the choice must be on disk before any
  // shutdown.
  const std::string cache = std::string(info_.GetTmpPath()) + "datacache.json";
  EXPECT_NE(cfgtest::ReadFile(cache).find("\"DefHost\""), std::string::npos);

  // The old core is destroyed before the next one is made, so the new one can know the host only
  // from the file.
  core_.reset();
  MakeCore();
  ASSERT_EQ(core_->Init(&info_), 0);
  EXPECT_TRUE(core_->GetDefHost("300", host, sizeof(host), &balance));  // loaded at start-up
  // Clearing has to drop the saved choice for the next start as well, which the third core proves
  // by finding none.
  core_->ClearCache();
  core_.reset();
  MakeCore();
  ASSERT_EQ(core_->Init(&info_), 0);
  EXPECT_FALSE(core_->GetDefHost("300", host, sizeof(host), &balance));
}

// The maker thread holds the data model's lock and wants to call the core, while Init runs in the
// core and needs the data model. If Init held a core lock that the callback wants while it waited
// for the data model, neither could go on.
TEST_F(CAppCoreTest, InitAndAServiceMadeOnAnotherThreadBothFinish) {
  WriteZediv();
  // Both flags are statics that survive a test, so a repeated run in the same process would
  // otherwise start with them raised.
  InitBegun() = false;
  InFactory() = false;
  core_->GetDataModel()->RegisterDataService(&kCallBackInfo);
  auto host = std::make_unique<InitSignallingAppInfo>(dir_.path().string());
  struct Done {
    std::atomic<bool> made{false};
    std::atomic<bool> init{false};
  };
  // Shared ownership keeps the flags alive for threads that are still running when the test
  // returns early.
  auto done = std::make_shared<Done>();
  CAppCore* pCore = core_.get();
  InitSignallingAppInfo* pHost = host.get();
  std::thread maker([pCore, done] {
    pCore->GetDataService(nullptr, "CallBackSvc");
    done->made = true;
  });
  // Init starts while the factory holds the data model's lock.
  EXPECT_TRUE(platform::test::waitFor([] { return InFactory().load(); }));
  std::thread init([pCore, pHost, done] {
    pCore->Init(pHost);
    done->init = true;
  });
  // Twenty seconds exceed the factory's own ten-second wait, so that wait running out is not
  // mistaken for a deadlock.
  const bool bFinished = platform::test::waitFor([&] { return done->made && done->init; }, std::chrono::seconds(20));
  EXPECT_TRUE(bFinished) << "Init and the service's factory wait for each other's lock";
  // Joining here would hang the whole test run, so the threads are detached, and the core and host
  // are deliberately leaked rather than destroyed under them.
  if (!bFinished) {
    // Both threads wait for good: they keep what they use.
    maker.detach();
    init.detach();
    (void)core_.release();
    (void)host.release();
    return;
  }
  maker.join();
  init.join();
  core_.reset();
}

}  // namespace
