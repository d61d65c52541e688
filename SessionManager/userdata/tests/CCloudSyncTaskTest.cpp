/*
 * Takes sync tasks through parameter check, run and answer, on a fixture that supplies the clock,
 * user files, stored status and a record of sent requests. SetTaskInfo gets JSON parameters and an
 * operation number, 0 for upload, 1 for query, 2 for download and 3 for delete, and the tests run
 * a task only after it returned 0. Status is stored per title and data type, as in grp_3, and
 * outlives a task, so each SetTaskInfo call gets a new Task() while the status carries over. The
 * last tests go through the service, which queues tasks and retries them on its timer.
 */
#include "userdata/CCloudSyncTask.h"

#include "userdata/UserDataServices.h"
#include "userdata/tests/CloudTaskFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace userdatatest;

// The title is pasted in unescaped, so it must hold no quote or backslash. BlockParam("grp") names
// the file grp.blk and gives the status key grp_3.
std::string BlockParam(const std::string& title, int dataType = 3) {
  return "{\"DataType\":" + std::to_string(dataType) + ",\"Title\":\"" + title + "\",\"FileName\":\"" + title +
      ".blk\"}";
}

TEST_F(CloudTaskTest, UnparsableParametersAreRefused) {
  // "null" and "[1,2]" are valid JSON but no objects, so passing the parser is not enough to be
  // accepted.
  for (const char* text : {"", "not json", "null", "[1,2]"}) EXPECT_EQ(Task()->SetTaskInfo(text, 1, false), 1) << text;
  EXPECT_EQ(Task()->SetTaskInfo(R"({"DataType":0,"Title":"MA_2","DataID":"9"})", 1, false), 0);
}

TEST_F(CloudTaskTest, UploadRightAfterADownloadOfTheKeyIsRefused) {
  WriteUser("grp.blk", "600000\r\n");
  struct Case {
    INT64 age;
    int result;
  } cases[] = {{0, 1}, {3, 1}, {4, 0}, {100, 0}};
  for (const Case& c : cases) {
    // Marking again in each round restarts the age, so the cases don't add up. Ages 0 to 3 are
    // refused, and 4 is the first one accepted.
    svc_->MarkDownTime("grp_3");
    AddSeconds(c.age);
    EXPECT_EQ(Task()->SetTaskInfo(BlockParam("grp"), 0, false), c.result) << c.age;
    // A query of the same key is never held back.
    EXPECT_EQ(Task()->SetTaskInfo(BlockParam("grp"), 1, false), 0) << c.age;
  }
}

TEST_F(CloudTaskTest, GroupListLimitsApplyOnlyWithTheTipSwitch) {
  std::vector<std::pair<std::string, std::string>> groups;
  groups.reserve(151);
  // Codes g0 to g150 make 151 groups, one more than the default limit of 150.
  for (int i = 0; i < 151; ++i) groups.emplace_back("G" + std::to_string(i), "g" + std::to_string(i));
  WriteUser("blockset.cfg", GroupList(groups));
  const std::string param = R"({"DataType":2,"Title":"blockset.cfg","FileName":"blockset.cfg"})";
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 0);  // no switch: no limit
  core_.SetSystem("ShowSyncTip=0\r\n");
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 0);
  core_.SetSystem("ShowSyncTip=1\r\n");
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 1);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().first, 101);
  // The refusal settles the key: Change is cleared and Sync is set, so the list doesn't stay
  // marked as a pending change.
  EXPECT_EQ(StatusInt("blockset.cfg_2", "Change"), 0);
  EXPECT_EQ(StatusInt("blockset.cfg_2", "Sync"), 1);

  groups.pop_back();
  WriteUser("blockset.cfg", GroupList(groups));
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 0);  // 150 pass with the default limit
  // A code outside printable ASCII refuses even below the limit.
  WriteUser("blockset.cfg", GroupList({{"A", "ok"}, {"B", Gbk("自选")}}));
  // Two groups are far below 150, so only the characters of the second code can cause this
  // refusal.
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 1);
  EXPECT_NE(Messages().back().second.find(Gbk("分组简称包含汉字")), std::string::npos);
}

TEST_F(CloudTaskTest, GroupItemLimitRefusesLargeGroups) {
  // The configured limit is inclusive: two lines pass and the third refuses the upload.
  core_.SetSystem("ShowSyncTip=1\r\nMaxBlockItemNum=2\r\n");
  // The list maps the code grp to its title, which the message must show in brackets instead of
  // the code.
  WriteUser("blockset.cfg", GroupList({{Gbk("我的"), "grp"}}));
  WriteUser("grp.blk", "600000\r\n600001\r\n");
  EXPECT_EQ(Task()->SetTaskInfo(BlockParam("grp"), 0, false), 0);
  WriteUser("grp.blk", "600000\r\n600001\r\n600002\r\n");
  EXPECT_EQ(Task()->SetTaskInfo(BlockParam("grp"), 0, false), 1);
  ASSERT_FALSE(Messages().empty());
  EXPECT_NE(Messages().back().second.find("[" + Gbk("我的") + "]"), std::string::npos);
  EXPECT_EQ(StatusInt("grp_3", "Sync"), 1);
}

TEST_F(CloudTaskTest, DownloadSendsTheVersionsOfUnchangedKnownItems) {
  WriteUser("blockset.cfg", GroupList({{"A", "grpa"}}));
  // The key is the title MA_2 followed by data type 0, not a title MA with two numbers.
  SetStatus("MA_2_0", "DataID", "11");
  SetStatus("MA_2_0", "serverver", "v1");
  SetStatus("grpa_3", "DataID", "12");
  SetStatus("grpa_3", "serverver", "v2");
  SetStatus("gone_3", "DataID", "13");  // its group is no longer listed
  SetStatus("edit_0", "DataID", "14");
  SetStatusInt("edit_0", "Change", 1);  // changed here: the cloud copy is not wanted
  SetStatus("noid_0", "serverver", "v9");
  auto task = Task();
  ASSERT_EQ(task->SetTaskInfo(R"({"Title":"XXXXDownAllDataXXXXX","DataType":7})", 2, false), 0);
  // Of the five stored items, 13 drops out for its unlisted group, 14 for its local change and
  // noid_0 for its missing id. That leaves 11 and 12, each written as id:version with a comma
  // after it.
  EXPECT_EQ(TaskParam(*task, "DataVers"), "11:v1,12:v2,");
  EXPECT_EQ(TaskParam(*task, "DataTypes"), "0,2,3,5");

  auto forced = Task();
  // The same statuses are still stored, but the forced download sends no versions. It also shows
  // that a given DataTypes value replaces the default "0,2,3,5".
  ASSERT_EQ(forced->SetTaskInfo(R"({"Title":"x","DataType":7,"FroceDownAll":1,"DataTypes":"0,"})", 2, false), 0);
  EXPECT_EQ(TaskParam(*forced, "DataVers"), "");
  EXPECT_EQ(TaskParam(*forced, "DataTypes"), "0,");
}

TEST_F(CloudTaskTest, DownloadVersionListStopsPastItsLimit) {
  std::string json = R"({"PriChange":{"Status":{)";
  // Fixed-width numbers make each entry, such as "ID100000:7,", 11 characters long. A thousand of
  // them would need 11000, and the allowed overshoot of 10 is just less than one entry.
  for (int i = 0; i < 1000; ++i)
    json += (i ? "," : "") + std::string("\"item") + std::to_string(1000 + i) + R"(_0":{"DataID":"ID)" +
        std::to_string(100000 + i) + R"(","serverver":"7"})";
  Cfg().SetCfgText((json + "}}}").c_str());
  auto task = Task();
  ASSERT_EQ(task->SetTaskInfo(R"({"Title":"x","DataType":7})", 2, false), 0);
  const std::string vers = TaskParam(*task, "DataVers");
  EXPECT_GT(vers.size(), CCloudSyncTask::kMaxInline);
  // The entry that went past the limit is the last one.
  EXPECT_LE(vers.size(), CCloudSyncTask::kMaxInline + 10);
}

TEST_F(CloudTaskTest, DeleteTakesTheStoredIdAndSkipsItsOwnUploadsEcho) {
  EXPECT_EQ(Task()->SetTaskInfo(BlockParam("grp"), 3, false), 1);  // no id anywhere
  SetStatus("grp_3", "DataID", "42");
  auto task = Task();
  ASSERT_EQ(task->SetTaskInfo(BlockParam("grp"), 3, false), 0);
  EXPECT_EQ(TaskParam(*task, "DataID"), "42");
  // The flag is set as soon as the delete is accepted, before the task has run.
  EXPECT_EQ(StatusInt("grp_3", "DelFlag"), 1);

  // Marks the key as just uploaded. A delete is then refused at 3 seconds and accepted at 4, the
  // same window as for an upload after a download.
  svc_->SetOpt("SetSyncDataKey", "grp", 3);
  AddSeconds(3);
  EXPECT_EQ(Task()->SetTaskInfo(BlockParam("grp"), 3, false), 1);
  AddSeconds(1);
  EXPECT_EQ(Task()->SetTaskInfo(BlockParam("grp"), 3, false), 0);
}

TEST_F(CloudTaskTest, UploadSendsItsFilesFirstThenTheData) {
  const std::string tmp = core_.appInfo.GetTmpPath();
  auto task = Task(5);
  // The folder sub.dir has a dot in its name, which checks that the remote name is taken from the
  // last path part alone: b.txt.
  const std::string param = R"({"DataType":0,"Title":"KDJ_1","Content":{"acCode":"KDJ","nSet":1},"Files":[")" + tmp +
      R"(a.png",")" + tmp + R"(sub.dir/b.txt"]})";
  ASSERT_EQ(task->SetTaskInfo(param, 0, false), 0);
  ASSERT_EQ(task->Run(), 0);
  // Files go out one at a time. The second request appears only after the first is answered, and
  // the data waits for both.
  ASSERT_EQ(Sent(), 1u);
  EXPECT_EQ(Last()->className, "CTAJob_TFSUpLoadEx");
  EXPECT_EQ(Last()->jobData, 5);
  EXPECT_EQ(Last()->tfsRemote, "CloudSource|U100|a.png");
  EXPECT_EQ(Last()->tfsLocal, tmp + "a.png");
  AnswerLast(*task, "");
  ASSERT_EQ(Sent(), 2u);
  EXPECT_EQ(Last()->tfsRemote, "CloudSource|U100|b.txt");
  AnswerLast(*task, "");
  ASSERT_EQ(Sent(), 3u);
  EXPECT_EQ(Last()->name, "SHARE:clouddata");
  // The local paths in Files have been replaced by the remote names, in the order given.
  EXPECT_EQ(JsonField(IXField(Last(), "Content"), "Files"), R"(["CloudSource|U100|a.png","CloudSource|U100|b.txt"])");
  // Sending the data doesn't end the task, which still waits for the answer to this request.
  EXPECT_FALSE(task->Finished());
}

TEST_F(CloudTaskTest, StaleChangeWithAnIdQueriesTheCloudFirst) {
  svc_->SetOpt("AutoSyncPriData", 1);
  WriteUser("grp.blk", "600000\r\n");
  // The cloud is asked first only when the change is more than 15 seconds old and an id is known.
  // At exactly 15 seconds, or without an id, the data is sent directly.
  struct Case {
    INT64 age;
    const char* dataID;
    const char* request;
  } cases[] = {
      {16, "77", "SHARE:queryclouddetail"},
      {15, "77", "SHARE:clouddata"},
      {16, "", "SHARE:clouddata"},
  };
  for (const Case& c : cases) {
    // Status outlives the task, so each round sets all four fields again before it starts.
    SetStatusInt("grp_3", "Change", 1);
    SetStatusInt("grp_3", "Sync", 0);
    SetStatus("grp_3", "LastChangeTime", std::to_string(core_.sessionManager.Now() - c.age));
    SetStatus("grp_3", "DataID", c.dataID);
    auto task = Task();
    ASSERT_EQ(task->SetTaskInfo(BlockParam("grp"), 0, false), 0);
    ASSERT_EQ(task->Run(), 0);
    EXPECT_EQ(Last()->name, c.request) << c.age << c.dataID;
    if (std::string(c.request) == "SHARE:queryclouddetail") {
      EXPECT_EQ(IXField(Last(), "DataID"), "77");
      EXPECT_EQ(IXField(Last(), "QueryType"), "0");
      EXPECT_EQ(IXField(Last(), "DataType"), "3");
    }
  }
}

TEST_F(CloudTaskTest, SuccessTextNamesTheDataType) {
  struct Case {
    int dataType;
    // Type -1 falls back to the task's own type, here 2. Type 9 has no name, so the text begins
    // with the bracketed title.
    std::string text;
  } cases[] = {
      {-1, Gbk("股票板块分组[blockset.cfg]同步成功")},
      {0, Gbk("指标[blockset.cfg]同步成功")},
      {6, Gbk("笔记[blockset.cfg]同步成功")},
      {9, Gbk("[blockset.cfg]同步成功")},
  };
  auto task = Task();
  ASSERT_EQ(task->SetTaskInfo(R"({"DataType":2,"Title":"blockset.cfg"})", 1, false), 0);
  for (const Case& c : cases) EXPECT_EQ(task->GetSuccessText(c.dataType), c.text) << c.dataType;
}

TEST_F(CloudTaskTest, RegisteredServiceRunsRealTasks) {
  RegisterUserDataServices(&core_);
  qor::mobile::IDataService* pISvc = core_.GetDataService(client_, "CloudSvc");
  ASSERT_NE(pISvc, nullptr);
  SetStatus("grp_3", "DataID", "42");
  const size_t before = Sent();
  // The task starts inside this call: its request is counted right after it, with no timer tick
  // between.
  EXPECT_EQ(pISvc->SetOpt("AddSyncTask", BlockParam("grp").c_str(), 3), 0);
  ASSERT_EQ(Sent(), before + 1);
  EXPECT_EQ(Last()->name, "SHARE:deleteclouddata");
  EXPECT_EQ(IXField(Last(), "DataID"), "42");
}

TEST_F(CloudTaskTest, FullUploadOfNothingReportsAtOnce) {
  WriteUser("blockset.cfg", "");
  EXPECT_EQ(svc_->UpAllData(false, false), 0);
  std::vector<std::string> notices;
  for (const auto& event : session_->received) {
    auto* job = static_cast<FakeJob*>(event.pIJob);
    // Other events may carry no job or another name. Exactly one completion notice has to remain,
    // although no upload was needed.
    if (job && job->name == "Local:UpAllData") notices.push_back(JsonField(job->body, "ContentType"));
  }
  EXPECT_EQ(notices, (std::vector<std::string>{Gbk("板块同步完成")}));
  EXPECT_EQ(svc_->QueuedTasks(), 0u);
}

TEST_F(CloudTaskTest, ServerRefusedUploadIsRetriedByTheTimerUpToTheLimit) {
  session_->connected = true;
  session_->logined = true;
  svc_->SetOpt("AutoSyncPriData", 1);
  WriteUser("blockset.cfg", GroupList({{"G", "grp"}}));
  WriteUser("grp.blk", "600000\r\n");
  // The change is marked under the bare group code, while its status is read below under grp_3.
  svc_->SetPriInfo("grp", 1, 0, "grp.blk");
  const std::string refused = IXAnswerBuilder::IX(IXAnswer{"SHARE:clouddata", {"DataID"}, {}, -1, "refused"});
  int uploads = 0;
  // Eight ticks are more than the retries need, so the upload count shows that the limit ended
  // them and not the loop.
  for (int tick = 0; tick < 8; ++tick) {
    AddSeconds(5);
    const size_t before = Sent();
    svc_->OnTimer(svc_->TimerID());
    if (Sent() == before) continue;
    ASSERT_EQ(Last()->name, "SHARE:clouddata");
    ++uploads;
    // The answer carries the jobData of the last request, which ties it to the task that sent it.
    svc_->OnJobAns(nullptr, "CTAJob_InetTQL", "SHARE:clouddata", refused.data(), static_cast<int>(refused.size()),
                   Last()->jobData);
    // A refused upload leaves the change pending, which is what lets a later tick pick it up
    // again.
    EXPECT_EQ(StatusInt("grp_3", "Change"), 1);
  }
  // Failures 0, 1 and 2 are retried; the third failure stops the timer's retries.
  EXPECT_EQ(uploads, 3);
  EXPECT_EQ(StatusInt("grp_3", "SyncFailTimes"), 3);
  EXPECT_EQ(svc_->QueuedTasks(), 0u);
}

}  // namespace
