/*
 * Tests the cloud sync service with stub tasks in place of real transfers and a clock that the
 * test moves by hand. Options, pushes and timer ticks make the service ask its factory for a task;
 * the stub records its parameters, start, answer and end in a shared TaskLog. A test then plays
 * the server by sending an answer with the logged task id, which lets the service drop the task
 * and start the next one. Results are checked in that log, in the status sections of the cache
 * configuration, in the local notices sent to the session and in the messages to the application.
 */
#include "userdata/CCloudSvc.h"

#include "appcore/IMBClient.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "userdata/BlockIndex.h"
#include "userdata/CSelfStockDS.h"
#include "userdata/CloudSyncKey.h"
#include "userdata/tests/UserDataFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace userdatatest;

// A top-level member of a JSON text as text; "<none>" when it is missing.
std::string Field(const std::string& json, const char* key) {
  CJsonRef root(CJson::ParseText(json.c_str(), 936, 936));
  CJsonRef item = JsonItem(root.get(), key);
  if (CJsonVariant::GetType(item.get()) == JT_NULL) return "<none>";
  // An object comes back as newly written JSON text, so expected values carry a space after the
  // colon that the input lacked.
  if (CJsonVariant::GetType(item.get()) == JT_OBJECT) return CJsonVariant::ToText(item.get()).GetString();
  return CJsonVariant::AsStr(item.get(), TRUE).GetString();
}
using userdata::CloudAnswer;

// What the stub tasks did, in order: "start:<title>", "answer:<title>:<kind>", "gone:<title>".
struct TaskLog {
  // params, types and ids grow together, one entry for each accepted task, so the same index in
  // all three means the same task. Tests use ids[n] to answer the task queued as number n.
  std::vector<std::string> events;
  std::vector<std::string> params;  // accepted run parameters, in queueing order
  std::vector<int> types;
  std::vector<INT64> ids;
  // Returned by each Run; a value other than 0 makes the start fail.
  int runResult = 0;
  // When false, an answered task reports itself unfinished and stays in the queue.
  bool finishOnAnswer = true;
};

class StubCloudTask : public userdata::ICloudTask {
 public:
  StubCloudTask(TaskLog& log, INT64 nID) : log_(log), id_(nID) {}
  ~StubCloudTask() override {
    // A task whose parameters were refused has an empty param_ and leaves no trace, so "gone"
    // events belong to accepted tasks.
    if (!param_.empty()) log_.events.push_back("gone:" + title_);
  }
  int SetTaskInfo(const std::string& strParam, int nTaskType, bool) override {
    CJsonRef root(CJson::ParseText(strParam.c_str(), 936, 936));
    // Text that is not a JSON object is refused before anything is logged; the caller of
    // AddSyncTask sees this 1.
    if (CJsonVariant::GetType(root.get()) != JT_OBJECT) return 1;
    title_ = CJsonVariant::AsStr(JsonItem(root.get(), "Title").get(), TRUE).GetString();
    fileName_ = CJsonVariant::AsStr(JsonItem(root.get(), "FileName").get(), TRUE).GetString();
    param_ = strParam;
    type_ = nTaskType;
    log_.params.push_back(strParam);
    log_.types.push_back(nTaskType);
    log_.ids.push_back(id_);
    return 0;
  }
  int Run() override {
    log_.events.push_back("start:" + title_);
    return log_.runResult;
  }
  void OnAnswer(CloudAnswer kind, LPCVOID, int) override {
    // The kind is logged as its enum number: the default function of Answer shows up as 3.
    log_.events.push_back("answer:" + title_ + ":" + std::to_string(static_cast<int>(kind)));
    finished_ = log_.finishOnAnswer;
  }
  bool Finished() const override { return finished_; }
  int TaskType() const override { return type_; }
  int DataType() const override { return 3; }
  std::string Title() const override { return title_; }
  std::string DataID() const override { return "D1"; }
  std::string FileName() const override { return fileName_; }
  // The suffix matches the fixed DataType 3, so a task titled grp works on the status section of
  // grp_3.
  std::string SyncKey() const override { return title_.empty() ? "" : title_ + "_3"; }
  std::string StatusPath() const override { return "PriChange/Status/" + SyncKey(); }
  std::string ParamText() const override { return param_; }
  std::string ResultText() const override { return ""; }
  std::string SuccessText() const override { return "ok"; }

 private:
  TaskLog& log_;
  INT64 id_;
  std::string title_, fileName_, param_;
  int type_ = 0;
  bool finished_ = false;
};

// Each test gets its own temporary directory, core, session and service, with the clock at
// 1000000. The service starts without auto sync; tests that need the timer call Online first.
class CloudSvcTest : public ::testing::Test {
 protected:
  CloudSvcTest() {
    client_ = core_.CreateMBClient(16, "CloudSession");
    client_->SetUserInfo("U100", "user1", "code", 0);
    session_ = core_.sessionManager.Session("CloudSession");
    core_.sessionManager.SetNow(1000000);
    // The factory hands every stub the same log, and the second function makes the service read
    // the fake clock, so time passes just when a test calls SetNow.
    svc_ = std::make_unique<CCloudSvc>(
        client_, &core_, [this](CCloudSvc&, INT64 nID) { return std::make_unique<StubCloudTask>(log_, nID); },
        [this] { return core_.sessionManager.Now(); });
    svc_->SetIXAnswer(false);
  }
  // Dying stubs still write to log_, and the service was given client_ and core_, so it has to go
  // before them.
  ~CloudSvcTest() override { svc_.reset(); }

  // Returns the result of the option: 0 when the task was taken, even if its start then fails, and
  // 1 when it was refused.
  int Add(const std::string& title, int taskType = 0) {
    const std::string param = "{\"Title\":\"" + title + "\",\"FileName\":\"" + title + ".blk\"}";
    return svc_->SetOpt("AddSyncTask", param.c_str(), taskType);
  }
  // Delivers a server answer as the session would; the id selects the task and func decides the
  // kind of answer.
  void Answer(INT64 id, LPCSTR func = "SHARE:clouddata") { svc_->OnJobAns(nullptr, "CTAJob_IX", func, "", 0, id); }
  int Flag(LPCSTR key) {
    // The start value -1 differs from both flag states, so an option that writes nothing is
    // noticed.
    int value = -1;
    svc_->GetOpt(key, &value);
    return value;
  }
  // Local notices of the service as "name|code|info|content type".
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (const auto& event : session_->received) {
      auto* job = static_cast<FakeJob*>(event.pIJob);
      // rfind with position 0 tests for a prefix: it matches jobs whose name starts with "Local:".
      if (!job || job->name.rfind("Local:", 0) != 0) continue;
      out.push_back(job->name + "|" + Field(job->body, "ErrorCode") + "|" + Field(job->body, "ErrorInfo") + "|" +
                    Field(job->body, "ContentType"));
    }
    return out;
  }
  qor::mobile::ILocalCfg& Cfg() { return *svc_->CacheCfg(); }
  // Writes a status section straight into the configuration, so a test can give an item any age
  // and failure count without going through SetPriInfo and its rules.
  void SetStatus(const std::string& key, int change, int sync, int fails, INT64 changed, int delFlag = 0) {
    const std::string section = "PriChange/Status/" + key;
    Cfg().SetInt(section.c_str(), "Change", change, -1, false);
    Cfg().SetInt(section.c_str(), "Sync", sync, -1, false);
    Cfg().SetInt(section.c_str(), "SyncFailTimes", fails, -1, false);
    Cfg().SetInt(section.c_str(), "DelFlag", delFlag, -1, false);
    Cfg().SetString(section.c_str(), "LastChangeTime", std::to_string(changed).c_str(), -1, false);
    Cfg().SetString(section.c_str(), "file", (key + ".dat").c_str(), -1, false);
  }
  // Connection, login and auto sync together are what the timer scan works with. The last option
  // also creates the timer, so Tick needs this call first.
  void Online() {
    session_->connected = true;
    session_->logined = true;
    svc_->SetOpt("AutoSyncPriData", 1);
  }
  void Tick() { svc_->OnTimer(svc_->TimerID()); }
  INT64 Now() { return core_.sessionManager.Now(); }

  platform::test::TempDir dir_{"cloudsvc"};
  UserDataCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  TaskLog log_;
  std::unique_ptr<CCloudSvc> svc_;
};

// The type is appended unless the name already ends in it: grp_3 with 3 stays, MA_2 with 0 becomes
// MA_2_0. Type -1 keeps a suffix that is there (KDJ_0) and otherwise gives 3. The name zoz yields
// zoz_1 in any case and with either type tried here.
TEST(CloudSyncKeyTest, KeysFollowNameAndType) {
  struct Case {
    const char* name;
    int type;
    const char* key;
  } cases[] = {
      {"zoz", 1, "zoz_1"},    {"ZOZ", 3, "zoz_1"},   {"blockset.cfg", 2, "blockset.cfg_2"},
      {"abc", -1, "abc_3"},   {"abc", 3, "abc_3"},   {"MA", 0, "MA_0"},
      {"MA_2", 0, "MA_2_0"},  {"grp_3", 3, "grp_3"}, {"pc", 4, "pc_4"},
      {"KDJ_0", -1, "KDJ_0"}, {"a", -1, "a_3"},
  };
  for (const Case& c : cases) EXPECT_EQ(userdata::MakeSyncDataKey(c.name, c.type), c.key) << c.name << c.type;
}

// The first case carries an upload class and a function of another kind, and the class wins.
// Without a known class the function decides, and null for both is allowed.
TEST(CloudAnswerTest, ClassBeforeFunction) {
  EXPECT_EQ(userdata::ClassifyCloudAnswer("CTAJob_TFSUpLoadEx", "SHARE:clouddata"), CloudAnswer::kFileUpload);
  EXPECT_EQ(userdata::ClassifyCloudAnswer("CTAJob_TFSDownLoadEx", ""), CloudAnswer::kFileDownload);
  EXPECT_EQ(userdata::ClassifyCloudAnswer("X", "SHARE:querycloudver"), CloudAnswer::kQueryVersion);
  EXPECT_EQ(userdata::ClassifyCloudAnswer("X", "PData.SynchCloud"), CloudAnswer::kIncremental);
  EXPECT_EQ(userdata::ClassifyCloudAnswer(nullptr, nullptr), CloudAnswer::kNone);
}

TEST_F(CloudSvcTest, TasksStartOldestFirstAndAnswersReachTheirTask) {
  ASSERT_EQ(Add("a"), 0);
  ASSERT_EQ(Add("b"), 0);
  ASSERT_EQ(Add("c"), 0);
  // Three tasks are queued but one has started: the next waits for an answer.
  EXPECT_EQ(log_.events, (std::vector<std::string>{"start:a"}));
  EXPECT_EQ(Flag("OnTimeBatchCmp"), 0);

  Answer(log_.ids[0]);
  // The answered task is destroyed before the next one starts.
  EXPECT_EQ(log_.events, (std::vector<std::string>{"start:a", "answer:a:3", "gone:a", "start:b"}));
  // An id no task owns changes no task.
  Answer(987654321);
  // Four events so far plus the start of c make five.
  EXPECT_EQ(log_.events.size(), 5u);  // the runner restarted with c
  EXPECT_EQ(log_.events.back(), "start:c");
  // Answers may arrive in any order: c is answered before b, and each reaches its task by id.
  Answer(log_.ids[2], "SHARE:deleteclouddata");
  Answer(log_.ids[1], "SHARE:querycloudver");
  EXPECT_EQ(svc_->QueuedTasks(), 0u);
  EXPECT_EQ(Flag("OnTimeBatchCmp"), 1);
  const std::vector<std::string> notices = Notices();
  // One notice for each finished task, with code 0 and the success text of the stub.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], "Local:CloudSvc|0|ok|0");
}

TEST_F(CloudSvcTest, UnfinishedTaskLetsTheNextOneStart) {
  log_.finishOnAnswer = false;
  Add("a");
  Add("b");
  Answer(log_.ids[0]);
  // Without a "gone" event both tasks remain queued: an answer alone is enough to move on to b.
  EXPECT_EQ(log_.events, (std::vector<std::string>{"start:a", "answer:a:3", "start:b"}));
  EXPECT_EQ(svc_->QueuedTasks(), 2u);
}

TEST_F(CloudSvcTest, RefusedParametersAndFailedStartsQueueNothing) {
  EXPECT_EQ(svc_->SetOpt("AddSyncTask", "not json", 0), 1);
  EXPECT_TRUE(log_.events.empty());
  // The parameters are accepted, so Add still returns 0, but the failed start destroys the task at
  // once and the batch counts as complete again.
  log_.runResult = 1;
  EXPECT_EQ(Add("a"), 0);
  EXPECT_EQ(log_.events, (std::vector<std::string>{"start:a", "gone:a"}));
  EXPECT_EQ(svc_->QueuedTasks(), 0u);
  EXPECT_EQ(Flag("OnTimeBatchCmp"), 1);
  svc_->SetOpt("AnonyClient", 1);
  EXPECT_EQ(Add("b"), 1);
}

TEST_F(CloudSvcTest, FailedUploadKeepsItsChangeAndCountsTheFailure) {
  svc_->SetOpt("AutoSyncPriData", 1);
  SetStatus("grp_3", 1, 0, 0, Now());
  Add("grp");
  svc_->OnJobErr(nullptr, "CTAJob_IX", "SHARE:clouddata", 7, "down", log_.ids[0]);
  // The failure count goes from 0 to 1 while Change stays 1 and Sync stays 0, so the item is still
  // pending. The notice passes on code 7 and its text.
  EXPECT_EQ(Cfg().GetInt("PriChange/Status/grp_3", "SyncFailTimes", -1, false), 1);
  EXPECT_EQ(Cfg().GetInt("PriChange/Status/grp_3", "Change", -1, false), 1);
  EXPECT_EQ(Cfg().GetInt("PriChange/Status/grp_3", "Sync", -1, false), 0);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"Local:CloudSvc|7|down|0"}));
  EXPECT_EQ(svc_->QueuedTasks(), 0u);
}

TEST_F(CloudSvcTest, LastTaskOfAFullUploadPostsTheBatchNotice) {
  svc_->SetUpAllLastTitle("b");
  Add("a");
  Add("b");
  svc_->SetUpAllError("bad");
  Answer(log_.ids[0]);
  Answer(log_.ids[1]);
  const std::vector<std::string> notices = Notices();
  ASSERT_EQ(notices.size(), 3u);
  // The batch notice stands at index 1, after the notice of a and ahead of the last one. The error
  // text set before the answers turns its code into -1.
  EXPECT_EQ(notices[1], "Local:UpAllData|-1||bad");
}

TEST_F(CloudSvcTest, PushesByTypeAndEcho) {
  // The return value is the type found in the push, or 0 when the text cannot be parsed.
  EXPECT_EQ(svc_->OnCloudPush("nope", 4), 0);
  EXPECT_EQ(svc_->OnCloudPush("{\"type\":3}", 10), 3);
  const std::string push = R"({"type":4,"content":{"DataType":0,"Title":"MA_2"}})";
  // Auto sync off: taken, nothing fetched.
  EXPECT_EQ(svc_->OnCloudPush(push.c_str(), static_cast<int>(push.size())), 4);
  EXPECT_TRUE(log_.params.empty());
  Online();
  // Marks MA_2 as synced by this client just now. A push 1 s later counts as the echo of that and
  // fetches nothing; 2 s later it queues a task of type 1.
  svc_->SetOpt("SetSyncDataKey", "MA_2", 0);
  core_.sessionManager.SetNow(Now() + 1);
  EXPECT_EQ(svc_->OnCloudPush(push.c_str(), static_cast<int>(push.size())), 4);
  EXPECT_TRUE(log_.params.empty());
  core_.sessionManager.SetNow(Now() + 1);
  EXPECT_EQ(svc_->OnCloudPush(push.c_str(), static_cast<int>(push.size())), 4);
  ASSERT_EQ(log_.types, (std::vector<int>{1}));
}

TEST_F(CloudSvcTest, SessionPushesOfTheCloudTypeAreTaken) {
  Online();
  struct Case {
    int pushType;
    std::string body;
    int result;
    size_t queued;
  } cases[] = {
      {105, R"({"type":4,"content":{"DataType":0,"Title":"MA_2"}})", 1, 1},
      {105, R"({"type":3})", 0, 1},
      {105, "garbage", 0, 1},
      {7, R"({"type":4,"content":{"DataType":0,"Title":"KDJ"}})", 0, 1},
  };
  // All rows share one service, so queued is a running total: the first row adds a task and the
  // other three must leave it at 1. A push type other than 105, or a body not of type 4, is left
  // to others with result 0.
  for (const Case& c : cases) {
    FakeJob job("CTAJob_Push", 0, 0);
    job.pushType = c.pushType;
    job.pushBody = c.body;
    qor::mobile::SESSIONEVENT event{qor::mobile::Event_Push, session_, &job};
    EXPECT_EQ(svc_->OnRecvAfter(session_, &event), c.result) << c.body;
    EXPECT_EQ(log_.params.size(), c.queued) << c.body;
  }
}

TEST_F(CloudSvcTest, BlockPushesQueueUploadsOnlyForPlainCodes) {
  core_.SetSystem("UseIncrementalSync=1\r\n");
  // The service is built again after SetSystem so that it starts with the incremental setting. The
  // new one is constructed while the old one still exists.
  svc_ = std::make_unique<CCloudSvc>(
      client_, &core_, [this](CCloudSvc&, INT64 nID) { return std::make_unique<StubCloudTask>(log_, nID); },
      [this] { return Now(); });
  Online();
  // All three pushes report type 4 as handled. Titles that contain a path separator are dropped,
  // because the title becomes a file name.
  for (const char* title : {"grp1", "../x", "a/b"}) {
    const std::string push = std::string(R"({"type":4,"content":{"DataType":3,"Title":")") + title + "\"}}";
    EXPECT_EQ(svc_->OnCloudPush(push.c_str(), static_cast<int>(push.size())), 4);
  }
  ASSERT_EQ(log_.params.size(), 1u);
  EXPECT_EQ(Field(log_.params[0], "FileName"), "grp1.blk");
}

TEST_F(CloudSvcTest, DeletionPushRemovesTheBlockAndTellsTheApplication) {
  Online();
  std::filesystem::create_directories(core_.UserRoot());
  cfgtest::WriteFile(core_.UserRoot() + "grp1.blk", "x");
  // The same name in other letter case: the deletion has to remove both spellings. Where file
  // names ignore case, the two writes hit one file.
  cfgtest::WriteFile(core_.UserRoot() + "GRP1.blk", "x");
  cfgtest::WriteFile(core_.UserRoot() + "keep.blk", "x");
  SetStatus("grp1_3", 1, 0, 0, Now());
  SetStatus("keep_3", 1, 0, 0, Now());
  const std::string push = R"({"type":4,"content":{"DataType":3,"Title":"grp1","DeleteFlag":1}})";
  EXPECT_EQ(svc_->OnCloudPush(push.c_str(), static_cast<int>(push.size())), 4);
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "grp1.blk"));
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "GRP1.blk"));
  EXPECT_TRUE(std::filesystem::exists(core_.UserRoot() + "keep.blk"));
  // Age 0 shows that the key was stamped by the deletion itself, as the clock has not moved.
  EXPECT_EQ(svc_->SyncDataKeyAge("grp1_3"), 0);
  // The default -1 comes back because the entry is gone, while the neighbour keeps its 1.
  EXPECT_EQ(Cfg().GetIntDef("PriChange/Status/grp1_3", "Change", -1, -1, false), -1);
  EXPECT_EQ(Cfg().GetIntDef("PriChange/Status/keep_3", "Change", -1, -1, false), 1);
  // A title with a path part must not lead to a deletion.
  const std::string evil = R"({"type":4,"content":{"DataType":3,"Title":"../keep","DeleteFlag":1}})";
  svc_->OnCloudPush(evil.c_str(), static_cast<int>(evil.size()));
  EXPECT_TRUE(std::filesystem::exists(core_.UserRoot() + "keep.blk"));
  const auto messages = core_.appInfo.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].first, 100);
}

TEST_F(CloudSvcTest, IndicatorDeletionSplitsTheSetNumber) {
  Online();
  // A number after the underscore is split off as the set: MA_2 becomes MA with set 2. KDJ has
  // none and reports set 0.
  for (const char* title : {"MA_2", "KDJ"}) {
    const std::string push =
        std::string(R"({"type":4,"content":{"DataType":0,"DeleteFlag":1,"Title":")") + title + "\"}}";
    svc_->OnCloudPush(push.c_str(), static_cast<int>(push.size()));
  }
  const auto messages = core_.appInfo.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(Field(messages[0].second, "Title"), "MA");
  EXPECT_EQ(Field(messages[0].second, "nSet"), "2");
  EXPECT_EQ(Field(messages[1].second, "Title"), "KDJ");
  EXPECT_EQ(Field(messages[1].second, "nSet"), "0");
}

TEST_F(CloudSvcTest, TimerUploadsRestedItemsUpToTheLimit) {
  Online();
  log_.finishOnAnswer = false;
  // An item must rest for 3 s before it is uploaded; this one changed 2 s ago.
  SetStatus("fresh_4", 1, 0, 0, Now() - 2);
  // Old enough, but three failures take it out of the scan.
  SetStatus("failed_4", 1, 0, 3, Now() - 60);
  for (int i = 0; i < 12; ++i) SetStatus("c" + std::to_string(10 + i) + "_4", 1, 0, 0, Now() - 3);
  Tick();
  // Twelve items qualify and one tick takes eleven. The rest stays pending, which is why
  // LocalChange is still 1.
  ASSERT_EQ(log_.params.size(), 11u);
  for (const std::string& param : log_.params) {
    EXPECT_EQ(param.find("fresh"), std::string::npos);
    EXPECT_EQ(param.find("failed"), std::string::npos);
  }
  EXPECT_EQ(Flag("LocalChange"), 1);
  EXPECT_EQ(Flag("OnTimeBatchCmp"), 0);
  // A batch is outstanding: the next tick queues nothing.
  Tick();
  EXPECT_EQ(log_.params.size(), 11u);
}

TEST_F(CloudSvcTest, TimerMarksAMissingIndicatorUnchangedAndQueuesDeletes) {
  Online();
  // No content file exists for this indicator, so the scan clears its change and queues nothing
  // for it.
  SetStatus("KDJ_0", 1, 0, 0, Now() - 10);
  // The last argument sets DelFlag, which makes the scan queue a task of type 3 although Change is
  // 0.
  SetStatus("old_3", 0, 1, 0, Now() - 10, 1);
  Tick();
  EXPECT_EQ(Cfg().GetInt("PriChange/Status/KDJ_0", "Change", -1, false), 0);
  EXPECT_EQ(log_.types, (std::vector<int>{3}));
  EXPECT_EQ(Flag("LocalChange"), 1);
  // Once the batch is done nothing is pending any more: the scan stops until the next change.
  Answer(log_.ids[0], "SHARE:deleteclouddata");
  Tick();
  EXPECT_EQ(Flag("LocalChange"), 0);
}

TEST_F(CloudSvcTest, TimerUploadsAnIndicatorWithItsContent) {
  Online();
  std::filesystem::create_directories(core_.appInfo.GetTmpPath());
  cfgtest::WriteFile(std::string(core_.appInfo.GetTmpPath()) + "KDJ_0.dat", R"({"f":"x"})");
  // Content that does not parse is treated like missing content: Change goes to 0 and no task is
  // queued.
  cfgtest::WriteFile(std::string(core_.appInfo.GetTmpPath()) + "BAD_0.dat", "{not json");
  SetStatus("BAD_0", 1, 0, 0, Now() - 10);
  SetStatus("KDJ_0", 1, 0, 0, Now() - 10);
  Tick();
  EXPECT_EQ(Cfg().GetInt("PriChange/Status/BAD_0", "Change", -1, false), 0);
  ASSERT_EQ(log_.params.size(), 1u);
  EXPECT_EQ(Field(log_.params[0], "Content"), R"({"f": "x"})");
  // The status key is KDJ_0, but the task carries the bare title without the type suffix.
  EXPECT_EQ(Field(log_.params[0], "Title"), "KDJ");
}

TEST_F(CloudSvcTest, FirstSyncOfAGroupRunsOnce) {
  // These codes are refused with 1 and queue nothing.
  for (const char* code : {"zoz", "ZJLL", "hqggzjll", "jy_wdcc"}) EXPECT_EQ(svc_->SetOpt("SetRunFirstSync", code), 1);
  EXPECT_TRUE(log_.params.empty());
  EXPECT_EQ(svc_->SetOpt("SetRunFirstSync", "grp1"), 0);
  // The repeated call also returns 0, yet the count below stays at 1: success does not mean that a
  // task was added.
  EXPECT_EQ(svc_->SetOpt("SetRunFirstSync", "grp1"), 0);
  EXPECT_EQ(log_.params.size(), 1u);
  EXPECT_EQ(svc_->SetOpt("SetRunFirstSync", "a/b"), 1);
  EXPECT_EQ(log_.params.size(), 1u);
}

TEST_F(CloudSvcTest, TimerAndConnectExit) {
  // Without a timer this option changes nothing for Add. Once auto sync has created one, the same
  // option kills it and later tasks are refused.
  svc_->SetOpt("ConnectExit");
  EXPECT_EQ(Add("a"), 0);  // no timer: still bound and not anonymous
  svc_->SetOpt("AutoSyncPriData", 1);
  ASSERT_NE(svc_->TimerID(), 0);
  EXPECT_EQ(core_.intervals[svc_->TimerID()], 2);
  EXPECT_EQ(Flag("AutoSyncPriData"), 1);
  const int timer = svc_->TimerID();
  svc_->SetOpt("ConnectExit");
  EXPECT_EQ(svc_->TimerID(), 0);
  EXPECT_EQ(core_.killed, (std::vector<int>{timer}));
  EXPECT_EQ(Add("b"), 1);
}

TEST_F(CloudSvcTest, PriInfoWritesStatusAndKeepsChangesMadeDuringASync) {
  // Gives -1 when the entry does not exist, which tells "never written" apart from 0.
  auto change = [this](const char* section) { return Cfg().GetIntDef(section, "Change", -1, -1, false); };
  svc_->SetOpt("SetPriInfo", "grp1", 1, 0, "grp1.blk");
  EXPECT_EQ(change("PriChange/Status/grp1_3"), 1);
  EXPECT_EQ(Cfg().GetInt("PriChange/Status/grp1_3", "LastChangeTime", -1, false), Now());
  EXPECT_EQ(Flag("LocalChange"), 1);
  // A change while a task runs survives that task's end.
  log_.finishOnAnswer = false;
  Add("grp2");
  svc_->SetOpt("SetPriInfo", "grp2", 1, 0, "grp2.blk");
  // The task for grp2 ends here, but a change came in while it ran, so Change stays 1. That
  // protection is used up by this call: the same report a second time clears it to 0.
  svc_->SetOpt("SetPriInfo", "grp2", 0, 1, "grp2.blk");
  EXPECT_EQ(change("PriChange/Status/grp2_3"), 1);
  svc_->SetOpt("SetPriInfo", "grp2", 0, 1, "grp2.blk");
  EXPECT_EQ(change("PriChange/Status/grp2_3"), 0);
  // The echo of a download just written is no local change.
  svc_->SetOpt("SetDownTime", "grp3");
  // Up to 3 s after the download time the change is taken as its echo and no status is written; at
  // 4 s it counts as a real change.
  core_.sessionManager.SetNow(Now() + 3);
  svc_->SetOpt("SetPriInfo", "grp3", 1, 0, "grp3.blk");
  EXPECT_EQ(change("PriChange/Status/grp3_3"), -1);
  core_.sessionManager.SetNow(Now() + 1);
  svc_->SetOpt("SetPriInfo", "grp3", 1, 0, "grp3.blk");
  EXPECT_EQ(change("PriChange/Status/grp3_3"), 1);
}

TEST_F(CloudSvcTest, LoginDownloadIsQueuedOnceAndRetriedAfterFailures) {
  Online();
  // Queues the one login download, of type 2, and LoginSyncCmp stays 0 while it is outstanding.
  svc_->Execute(0, "", 0);
  ASSERT_EQ(log_.types, (std::vector<int>{2}));
  EXPECT_EQ(Field(log_.params[0], "Title"), "XXXXDownAllDataXXXXX");
  EXPECT_EQ(Field(log_.params[0], "DataType"), "7");
  EXPECT_EQ(Field(log_.params[0], "DownZOZ"), "true");
  EXPECT_EQ(Flag("LoginSyncCmp"), 0);
  // Still outstanding: the tick's retry is refused.
  Tick();
  EXPECT_EQ(log_.types.size(), 1u);
  // Each round answers the current download, sets the failure count and ticks, which queues one
  // more. The totals are 2, 3 and 4.
  for (int failures = 1; failures <= 3; ++failures) {
    Answer(log_.ids.back(), "SHARE:queryclouddetail");
    // The stub does not count failures, so the test sets the number itself.
    svc_->SetFirstSyncTimes(failures);
    Tick();
    EXPECT_EQ(log_.types.size(), static_cast<size_t>(failures + 1)) << failures;
  }
  // The third failure queued the last retry and gave up.
  EXPECT_EQ(Flag("LoginSyncCmp"), 1);
  svc_->Execute(0, "", 0);
  // After giving up, a further Execute adds nothing and the total stays at 4.
  EXPECT_EQ(log_.types.size(), 4u);
}

TEST_F(CloudSvcTest, IncrementalLoginUploadsListsThenDownloadsIndicators) {
  core_.SetSystem("UseIncrementalSync=1\r\n");
  svc_ = std::make_unique<CCloudSvc>(
      client_, &core_, [this](CCloudSvc&, INT64 nID) { return std::make_unique<StubCloudTask>(log_, nID); },
      [this] { return Now(); });
  svc_->SetOpt("AnonyClient", 1);
  // An anonymous client gets 1 and no task, but the code is remembered.
  EXPECT_EQ(svc_->SetOpt("SetRunFirstSync", "grp9"), 1);  // kept for the login
  svc_->SetOpt("AnonyClient", 0);
  EXPECT_EQ(svc_->DownAllData(true, 0, nullptr), 0);
  // Three uploads come first: the block list, zoz and the remembered grp9. One download follows,
  // limited to data type 0 and without zoz, since the lists have just been sent up.
  ASSERT_EQ(log_.types, (std::vector<int>{0, 0, 0, 2}));
  EXPECT_EQ(Field(log_.params[0], "Title"), "blockset.cfg");
  EXPECT_EQ(Field(log_.params[1], "Title"), "zoz");
  EXPECT_EQ(Field(log_.params[2], "FileName"), "grp9.blk");
  EXPECT_EQ(Field(log_.params[3], "DataTypes"), "0,");
  EXPECT_EQ(Field(log_.params[3], "DownZOZ"), "false");
}

TEST_F(CloudSvcTest, FullUploadQueuesEveryPlainGroupAndReportsAtTheLast) {
  core_.GetDataModel()->RegisterDataService(&CSelfStockDS::kInfo);
  std::filesystem::create_directories(core_.UserRoot());
  // Of three groups one qualifies: JY_WDCC is among the codes kept out of syncing and ../x is no
  // plain name. With the list file itself that makes two tasks.
  cfgtest::WriteFile(core_.UserRoot() + "blockset.cfg",
                     userdata::MakeBlockRecord("G1", "grp1") + userdata::MakeBlockRecord("W", "JY_WDCC") +
                         userdata::MakeBlockRecord("X", "../x"));
  EXPECT_EQ(svc_->SetOpt("UpAllData", 0, 0), 0);
  ASSERT_EQ(log_.params.size(), 2u);
  EXPECT_EQ(Field(log_.params[0], "Title"), "blockset.cfg");
  EXPECT_EQ(Field(log_.params[1], "Title"), "grp1");
  EXPECT_EQ(Field(log_.params[1], "Explain"), "G1");
  Answer(log_.ids[0]);
  Answer(log_.ids[1]);
  const std::vector<std::string> notices = Notices();
  ASSERT_EQ(notices.size(), 3u);
  // No error was set, so the batch notice has code 0 and the success text. It comes with the
  // answer to the last task, just ahead of the final notice.
  EXPECT_EQ(notices[1], "Local:UpAllData|0||" + Gbk("板块同步完成"));
}

TEST_F(CloudSvcTest, OnlyThePlainFullUploadOptionForcesPastAnOutstandingBatch) {
  Add("a");
  // The task a is still outstanding. The Ex option is refused although it passes the same 2,
  // whereas the plain option below queues its task.
  svc_->SetOpt("UpAllDataEx", 0, 2, static_cast<INT64>(5));
  EXPECT_EQ(log_.params.size(), 1u);
  svc_->SetOpt("UpAllData", 0, 2);
  EXPECT_EQ(log_.params.size(), 2u);
}

TEST_F(CloudSvcTest, DataInfoFromTheMobileSideIsWrappedAsContent) {
  EXPECT_EQ(svc_->SetOpt("SetDataInfoMB", R"({"k":1})"), 0);
  ASSERT_EQ(log_.params.size(), 1u);
  // The text passed in becomes the Content member of a new parameter object with data type 0.
  EXPECT_EQ(Field(log_.params[0], "Content"), R"({"k": 1})");
  EXPECT_EQ(Field(log_.params[0], "DataType"), "0");
  // Broken JSON and JSON that is not an object both give 1 and leave the queue as it was.
  EXPECT_EQ(svc_->SetOpt("SetDataInfoMB", "{broken"), 1);
  EXPECT_EQ(svc_->SetOpt("SetDataInfo", "[1]"), 1);
  EXPECT_EQ(log_.params.size(), 1u);
  svc_->SetOpt("AnonyClient", 1);
  EXPECT_EQ(svc_->SetOpt("SetDataInfoMB", R"({"k":1})"), 1);
}

TEST_F(CloudSvcTest, AllowUpEmptyIsSetThroughGetOpt) {
  // For this key the second argument is the new value, not a place for a result, so a call that
  // looks like a query changes the setting.
  svc_->GetOpt("AllowUpEmpty", 1);
  EXPECT_TRUE(svc_->AllowUpEmpty());
  svc_->GetOpt("AllowUpEmpty", 0);
  EXPECT_FALSE(svc_->AllowUpEmpty());
}

}  // namespace
