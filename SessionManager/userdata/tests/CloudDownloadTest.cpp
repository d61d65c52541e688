/*
 * Checks what a cloud sync task does with the answers it receives: merging or replacing the user's
 * files, updating item status, telling the application and sending follow-up requests. Most tests
 * build an answer from Row values, hand it straight to a task through Download, and then read
 * files, status keys, messages and sent jobs. The others set up a task themselves and, where a
 * request has to go out first, call Run and reply with AnswerLast. Service, config and fake clock
 * live as long as the test, so later steps build on what earlier ones left.
 */
#include "appcore/ZipBase64.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibTextCodec.h"
#include "userdata/tests/CloudTaskFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace userdatatest;

// Answer pushes the values of a row in exactly this order, and nothing else ties a value to its
// name, so a field added or moved here needs the same change there.
const std::vector<std::string> kRowFields = {"DataType", "Content", "DataID",      "Version",
                                             "Title",    "Explain", "StorageType", "CloudDate"};

// One item of a download answer, filled by position in the tests, so the member order matters.
// With the defaults a row needs only five values; explanation and date are then empty and the
// storage type is 1. Rows whose Data went straight through ZipBase64Encode pass 4 instead, while
// packed group lists stay at 1.
struct Row {
  int dataType;
  std::string content;
  std::string dataID;
  std::string version;
  std::string title;
  std::string explain = "";
  int storage = 1;
  std::string cloudDate = "";
};

// Going through the JSON writer escapes line breaks and quotes in the data, so callers can pass
// file bytes as they are.
std::string BlockContent(const std::string& fileName, const std::string& data) {
  CJsonRef content(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  CJsonRef d(CJsonVariant::NewString(data.c_str()));
  CJsonRef f(CJsonVariant::NewString(fileName.c_str()));
  CJsonVariant::SetItem(content.get(), "Data", d.get());
  CJsonVariant::SetItem(content.get(), "FileName", f.get());
  return CJsonVariant::ToText(content.get()).GetString();
}

// The group list as the cloud keeps it: zlib and Base64 over the Base64 of the records.
std::string PackedGroups(const std::string& records) {
  // Base64 turns every 3 bytes into 4 characters, so twice the size plus 8 also covers the padding
  // of a very short list: 1 byte needs 4 characters and gets 10.
  std::vector<char> text(records.size() * 2 + 8, '\0');
  const int n =
      clibBase64Encode(records.data(), static_cast<int>(records.size()), text.data(), static_cast<int>(text.size()));
  // Only the n characters written are used, not the zero filling behind them. Base64 text holds no
  // zero byte, so passing it on as a C string cuts nothing off, which could not be said of raw
  // records.
  return ZipBase64Encode(std::string(text.data(), static_cast<size_t>(n)).c_str());
}

// Adds a way to play one download answer into a task, and readers for two traces it leaves in the
// fake session: notices received and requests sent.
class CloudDownloadTest : public CloudTaskTest {
 protected:
  // A negative ret with no rows plays a query that failed; ret 0 with no rows is a success that
  // brought nothing.
  std::string Answer(const std::vector<Row>& rows, int ret = 0, const std::string& message = "") {
    IXAnswer answer{"SHARE:queryclouddetail", kRowFields, {}, ret, message};
    for (const Row& r : rows)
      answer.rows.push_back({std::to_string(r.dataType), r.content, r.dataID, r.version, r.title, r.explain,
                             std::to_string(r.storage), r.cloudDate});
    return IXAnswerBuilder::IX(answer);
  }
  // A download task that got the answer; FistRun as given beforehand.
  std::unique_ptr<CCloudSyncTask> Download(const std::string& answer, int force = 0, int firstRunDone = 1) {
    // 0 means the first run is still open, 1 that it is done. It has to be set before the answer
    // arrives, because the task decides by it whether to merge or to replace.
    Cfg().SetInt("Public", "FistRun", firstRunDone, -1, true);
    auto task = Task(31);
    const std::string param =
        R"({"Title":"XXXXDownAllDataXXXXX","DataType":7,"FroceDownAll":)" + std::to_string(force) + "}";
    // Run is not called, so the answer reaches the task without a query having been sent. EXPECT
    // is used because the ASSERT macros of gtest need a function that returns void.
    EXPECT_EQ(task->SetTaskInfo(param, 2, false), 0);
    task->OnAnswer(userdata::CloudAnswer::kQueryDetail, answer.data(), static_cast<int>(answer.size()));
    return task;
  }
  // Joins code and text of each matching notice with a bar, so a failure with -5 and "down" reads
  // "-5|down". Events without a job are passed over.
  std::vector<std::string> Notices(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& event : session_->received) {
      auto* job = static_cast<FakeJob*>(event.pIJob);
      if (job && job->name == "Local:" + name)
        out.push_back(JsonField(job->body, "ErrorCode") + "|" + JsonField(job->body, "ErrorInfo"));
    }
    return out;
  }
  // Gives the DataIDs in sending order; an empty result means that no such request went out.
  std::vector<std::string> Queued(const char* request) {
    std::vector<std::string> out;
    for (FakeJob* job : session_->executed)
      if (job->name == request) out.push_back(IXField(job, "DataID"));
    return out;
  }
};

// Each case starts with A and B in the local file and B and C in the cloud, so the result shows
// who won: A B C is a merge, B C the cloud, A B the local file. A merge holds more than the cloud
// has, so Change becomes 1. DataID and version are taken over from the row in all cases, even
// where the file stays as it was.
TEST_F(CloudDownloadTest, BlocksMergeOnTheFirstRunAndFollowTheCloudOtherwise) {
  svc_->SetOpt("AutoSyncPriData", 1);
  const std::string newer = "2023-11-15 07:00:00";  // after the local change at kNow - 600
  struct Case {
    const char* label;
    int firstRunDone;
    int change;
    std::string localVersion;
    std::string cloudVersion;
    std::string cloudDate;
    std::string expected;
    int changeAfter;
  } cases[] = {
      {"first run merges", 0, 0, "v1", "v1", "", "A\r\nB\r\nC\r\n", 1},
      {"newer cloud overwrites", 1, 0, "v1", "v2", newer, "B\r\nC\r\n", 0},
      {"pending local change wins", 1, 1, "v1", "v1", newer, "A\r\nB\r\n", 1},
      {"other version overwrites", 1, 0, "v1", "v2", "", "B\r\nC\r\n", 0},
      {"same version keeps", 1, 0, "v1", "v1", "", "A\r\nB\r\n", 0},
  };
  for (const Case& c : cases) {
    WriteUser("blockset.cfg", GroupList({{"G", "GRP"}}));
    WriteUser("grp.blk", "A\r\nB\r\n");
    SetStatusInt("GRP_3", "Change", c.change);
    SetStatusInt("GRP_3", "Sync", c.change ? 0 : 1);
    SetStatus("GRP_3", "serverver", c.localVersion);
    // This is 06:03:20 local time, so a cloud date of 07:00:00 is later. Only the case with a
    // pending change keeps its file in spite of that.
    SetStatus("GRP_3", "LastChangeTime", std::to_string(kNow - 600));
    AddSeconds(10);
    auto task =
        Download(Answer({{3, BlockContent("grp.blk", "B\r\nC\r\n"), "55", c.cloudVersion, "GRP", "G", 1, c.cloudDate}}),
                 0, c.firstRunDone);
    EXPECT_TRUE(task->Finished()) << c.label;
    EXPECT_EQ(ReadUser("grp.blk"), c.expected) << c.label;
    EXPECT_EQ(StatusInt("GRP_3", "Change"), c.changeAfter) << c.label;
    EXPECT_EQ(Status("GRP_3", "DataID"), "55") << c.label;
    EXPECT_EQ(Status("GRP_3", "serverver"), c.cloudVersion) << c.label;
  }
}

TEST_F(CloudDownloadTest, PackedBlocksAndRepairedContentAreRead) {
  WriteUser("blockset.cfg", GroupList({{"G", "ABC"}}));
  // A content whose object came quoted, and a packed one; small-letter titles key in capitals.
  const std::string quoted = R"("{"Data":"600000\r\n","FileName":"abc.blk"}")";
  Download(Answer({{3, quoted, "1", "v1", "abc"}}));
  EXPECT_EQ(ReadUser("abc.blk"), "600000\r\n");
  EXPECT_EQ(Status("ABC_3", "DataID"), "1");
  EXPECT_EQ(Status("abc_3", "DataID"), "");

  // Storage type 4 marks Data as packed, so the file must end up with the unpacked text.
  Download(Answer({{3, BlockContent("abc.blk", ZipBase64Encode("600001\r\n")), "1", "v2", "Abc", "", 4}}));
  EXPECT_EQ(ReadUser("abc.blk"), "600001\r\n");
  EXPECT_EQ(Status("Abc_3", "serverver"), "v2");  // a capital anywhere keeps the title

  // Not JSON even after the repair: the row is skipped, the others go on.
  Download(Answer({{3, "{broken", "2", "v3", "ABC"}, {3, BlockContent("abc.blk", "600002\r\n"), "3", "v4", "ABC"}}));
  EXPECT_EQ(ReadUser("abc.blk"), "600002\r\n");
}

// File name and title both come from the answer, so neither may lead a write out of the user
// folder. For each name two places are checked: the test's top folder, and the path that plain
// joining with the user folder would give.
TEST_F(CloudDownloadTest, ServerNamesNeverLeaveTheUserFolder) {
  const std::string outside = (dir_.path() / "escaped.blk").string();
  for (const char* name : {"../escaped.blk", "../../escaped.blk", "/escaped.blk", "a/../../escaped.blk"}) {
    Download(Answer({{3, BlockContent(name, "600000\r\n"), "1", "v1", "GRP"}}));
    EXPECT_FALSE(std::filesystem::exists(outside)) << name;
    EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + name)) << name;
  }
  // Here the file name is harmless and only the title climbs out, yet nothing may be written under
  // the file name either.
  Download(Answer({{3, BlockContent("x.blk", "600000\r\n"), "1", "v1", "../GRP"}}));
  EXPECT_FALSE(UserFileExists("x.blk"));
}

// Group codes match without regard to letter case: GB from the cloud is the local gb, so two and
// two records make three, and gc comes last at index 2. The merged list is not what the cloud
// holds, so it is marked as changed.
TEST_F(CloudDownloadTest, GroupListsMergeOnTheFirstRun) {
  svc_->SetOpt("AutoSyncPriData", 1);
  WriteUser("blockset.cfg", GroupList({{"A", "ga"}, {"B", "gb"}}));
  const std::string cloud = GroupList({{"B2", "GB"}, {"C", "gc"}});
  Download(Answer({{2, BlockContent("blockset.cfg", PackedGroups(cloud)), "9", "v1", "blockset.cfg"}}), 0, 0);
  const std::string merged = ReadUser("blockset.cfg");
  ASSERT_EQ(userdata::BlockRecordCount(merged), 3u);
  EXPECT_EQ(userdata::BlockRecordCode(merged, 2), "gc");
  EXPECT_EQ(StatusInt("blockset.cfg_2", "Change"), 1);

  // Outside the first run, with no local change pending, another version replaces the list.
  SetStatusInt("blockset.cfg_2", "Change", 0);
  SetStatusInt("blockset.cfg_2", "Sync", 1);
  Download(Answer({{2, BlockContent("blockset.cfg", PackedGroups(cloud)), "9", "v2", "blockset.cfg"}}));
  // Byte for byte the cloud's list, so the local group ga is gone.
  EXPECT_EQ(ReadUser("blockset.cfg"), cloud);
}

// An indicator is handed on as message 100. Its title carries a number behind the underscore,
// which is split off: MA_2 arrives as Title MA and nSet 2, with Data already unpacked.
TEST_F(CloudDownloadTest, IndicatorsReachTheApplicationUnlessTheLocalOneIsNewer) {
  svc_->SetOpt("AutoSyncPriData", 1);
  Download(Answer(
      {{0, BlockContent("ZBSJXXXXXXMA_2.blk", ZipBase64Encode(R"({"acCode":"MA"})")), "1", "v1", "MA_2", "", 4}}));
  ASSERT_FALSE(Messages().empty());
  const std::string item = Messages().back().second;
  EXPECT_EQ(Messages().back().first, 100);
  EXPECT_EQ(JsonField(item, "Title"), "MA");
  EXPECT_EQ(JsonField(item, "nSet"), "2");
  EXPECT_EQ(JsonField(item, "Data"), R"({"acCode":"MA"})");
  EXPECT_EQ(JsonField(item, "TotalItem"), "1");
  EXPECT_EQ(JsonField(item, "TipInfo"), Gbk("指标[MA_2]同步成功"));

  // A status key is title, underscore and data type, so the indicator KDJ_1 of type 0 has the key
  // KDJ_1_0.
  SetStatusInt("KDJ_1_0", "Change", 1);
  SetStatusInt("KDJ_1_0", "Sync", 0);
  SetStatus("KDJ_1_0", "LastChangeTime", std::to_string(kNow));
  const size_t before = Messages().size();
  // The local change is at 06:13:20 and the cloud's date is 05:00:00, so the row loses: no message
  // goes out and the change stays pending.
  Download(Answer({{0, BlockContent("f", "{}"), "2", "v1", "KDJ_1", "", 1, "2023-11-15 05:00:00"}}));
  EXPECT_EQ(Messages().size(), before);
  EXPECT_EQ(StatusInt("KDJ_1_0", "Change"), 1);
}

// Only an answer with result 0 closes the first run. A failed one leaves FistRun at 0, so the next
// download still counts as the first, and raises FirstSyncTimes to 1. A success closes it even
// without rows and sets the count back to 0.
TEST_F(CloudDownloadTest, FirstRunEndsOnlyWithADownloadThatArrived) {
  auto failed = Download(Answer({}, -5, "down"), 0, 0);
  EXPECT_EQ(failed->ResultText(), "down(-5)");
  EXPECT_TRUE(failed->Finished());
  EXPECT_EQ(Cfg().GetInt("Public", "FistRun", -1, false), 0);
  EXPECT_EQ(svc_->FirstSyncTimes(), 1);
  EXPECT_EQ(Notices("CloudDownAll"), (std::vector<std::string>{"-5|down"}));

  // Cleared beforehand, so that the true at the end can only come from this download.
  svc_->SetLoginSyncCmp(false);
  auto ok = Download(Answer({}), 0, 0);
  EXPECT_EQ(ok->ResultText(), "");
  EXPECT_EQ(Cfg().GetInt("Public", "FistRun", -1, false), 1);
  EXPECT_EQ(svc_->FirstSyncTimes(), 0);
  EXPECT_TRUE(svc_->LoginSyncCmp());
}

// Three lists disagree here: the local groups are GA and LOCAL, the cloud's list has only GA, and
// the rows bring the blocks GA and STALE. So STALE is missing from the cloud's list, LOCAL from
// the rows, and OLD from both. GA is in all of them and must come through with nothing to upload.
TEST_F(CloudDownloadTest, ForcedDownloadCleansUpAndCompletesGroupStatus) {
  WriteUser("blockset.cfg", GroupList({{"A", "GA"}, {"L", "LOCAL"}}));
  SetStatus("zoz_1", "DataID", "z");
  SetStatus("OLD_3", "DataID", "o");
  SetStatus("GA_3", "file", "GA.blk");
  SetStatus("GA_3", "DataID", "a");
  const std::string cloudGroups = GroupList({{"A", "GA"}});
  auto task = Download(Answer({
                           {2, BlockContent("blockset.cfg", PackedGroups(cloudGroups)), "g", "v1", "blockset.cfg"},
                           {3, BlockContent("GA.blk", "600000\r\n"), "a", "v1", "GA"},
                           {3, BlockContent("STALE.blk", "600001\r\n"), "s", "v1", "STALE"},
                       }),
                       1, 1);
  // The block the cloud's own list no longer holds is deleted there.
  EXPECT_EQ(Queued("SHARE:deleteclouddata"), (std::vector<std::string>{"s"}));
  // Statuses of items the server no longer has are dropped; the watch list's stays.
  EXPECT_EQ(Status("zoz_1", "DataID"), "z");
  EXPECT_EQ(Status("OLD_3", "DataID"), "");
  EXPECT_EQ(Status("GA_3", "DataID"), "a");
  // A local group the server lacks is marked for upload.
  EXPECT_EQ(StatusInt("LOCAL_3", "Change"), 1);
  EXPECT_EQ(Status("LOCAL_3", "file"), "LOCAL.blk");
  EXPECT_EQ(StatusInt("GA_3", "Change"), 0);
}

// The cloud counts as newer only with another version and a date more than 10 seconds after the
// local change. So 11 seconds with v2 fetch the content, while exactly 10 seconds, or 11 with the
// same v1, lead to the upload.
TEST_F(CloudDownloadTest, VersionAnswerDownloadsOnlyWhenTheCloudIsClearlyNewer) {
  struct Case {
    INT64 newerBy;
    const char* version;
    const char* request;
  } cases[] = {
      {11, "v2", "SHARE:queryclouddetail"},
      {10, "v2", "SHARE:clouddata"},
      {11, "v1", "SHARE:clouddata"},
  };
  WriteUser("grp.blk", "600000\r\n");
  for (const Case& c : cases) {
    SetStatus("grp_3", "LastChangeTime", std::to_string(kNow));
    SetStatus("grp_3", "serverver", "v1");
    AddSeconds(10);
    auto task = Task(40);
    ASSERT_EQ(task->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk","DataID":"7"})", 0, false), 0);
    char date[32] = {};
    // The answer carries its date as local text: kNow + 11 becomes 2023-11-15 06:13:31.
    clibTimeToText(static_cast<time_t>(kNow + c.newerBy), date, sizeof date);
    const std::string answer =
        IXAnswerBuilder::IX(IXAnswer{"SHARE:querycloudver", {"Version", "CloudDate"}, {{c.version, date}}, 0, ""});
    const size_t before = Sent();
    task->OnAnswer(userdata::CloudAnswer::kQueryVersion, answer.data(), static_cast<int>(answer.size()));
    ASSERT_EQ(Sent(), before + 1) << c.newerBy;
    EXPECT_EQ(Last()->name, c.request) << c.newerBy << c.version;
    // The version answer is a middle step; the task stays open for the answer to the request it
    // has just sent.
    EXPECT_FALSE(task->Finished());
  }
}

TEST_F(CloudDownloadTest, IncrementalAnswerKeepsTheFileAndItsLastSyncCopy) {
  WriteUser("grp.blk", "600000\r\n");
  SetStatusInt("grp_3", "Change", 1);
  auto task = Task(50);
  ASSERT_EQ(
      task->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk","UseIncrementalSync":true})", 0, false), 0);
  // Run has to come first, because AnswerLast works out the kind of answer from the last job sent.
  ASSERT_EQ(task->Run(), 0);
  const std::string answer =
      IXAnswerBuilder::JSONMIX(IXAnswer{"PData.SynchCloud",
                                        {"DataID", "Version", "StorageType", "Content"},
                                        {{"66", "v9", "1", BlockContent("grp.blk", "600009\r\n")}},
                                        0,
                                        ""});
  AnswerLast(*task, answer);
  EXPECT_TRUE(task->Finished());
  // The content of the answer replaces the 600000 that was there, and the copy under LastSync gets
  // the same bytes.
  EXPECT_EQ(ReadUser("grp.blk"), "600009\r\n");
  EXPECT_EQ(ReadUser("LastSync/grp.blk"), "600009\r\n");
  EXPECT_EQ(Status("grp_3", "DataID"), "66");
  EXPECT_EQ(Status("grp_3", "CurServerVer"), "v9");
  EXPECT_EQ(StatusInt("grp_3", "Change"), 0);
  EXPECT_EQ(svc_->DownTime("grp_3"), core_.sessionManager.Now());
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(JsonField(Messages().back().second, "Title"), "grp");

  // Without a DataID nothing but the sync mark changes.
  WriteUser("grp.blk", "600001\r\n");
  AddSeconds(10);
  auto empty = Task(51);
  ASSERT_EQ(
      empty->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk","UseIncrementalSync":true})", 0, false),
      0);
  ASSERT_EQ(empty->Run(), 0);
  AnswerLast(*empty, IXAnswerBuilder::JSONMIX(IXAnswer{"PData.SynchCloud", {"DataID"}, {{""}}, 0, ""}));
  EXPECT_TRUE(empty->Finished());
  EXPECT_EQ(ReadUser("LastSync/grp.blk"), "600009\r\n");
  EXPECT_EQ(Status("grp_3", "DataID"), "66");
}

// A negative result leaves the change pending and counts one failure. No LastSync copy may appear,
// since the server did not take the content.
TEST_F(CloudDownloadTest, FailedIncrementalUploadStaysChanged) {
  svc_->SetOpt("AutoSyncPriData", 1);
  WriteUser("grp.blk", "600000\r\n");
  SetStatusInt("grp_3", "Change", 1);
  SetStatusInt("grp_3", "Sync", 0);
  auto task = Task(52);
  ASSERT_EQ(
      task->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk","UseIncrementalSync":true})", 0, false), 0);
  ASSERT_EQ(task->Run(), 0);
  AnswerLast(*task, IXAnswerBuilder::JSONMIX(IXAnswer{"PData.SynchCloud", {"DataID"}, {}, -2, "full"}));
  EXPECT_TRUE(task->Finished());
  EXPECT_EQ(task->ResultText(), "full(-2)");
  EXPECT_EQ(StatusInt("grp_3", "Change"), 1);
  EXPECT_EQ(StatusInt("grp_3", "SyncFailTimes"), 1);
  EXPECT_FALSE(UserFileExists("LastSync/grp.blk"));
}

// The parameters give no DataID, so title and type alone lead to grp_3. The answer has no rows;
// its result 0 is enough. The second status shows that only the matching key is dropped.
TEST_F(CloudDownloadTest, DeleteAnswerDropsTheItemStatus) {
  SetStatus("grp_3", "DataID", "42");
  SetStatus("other_3", "DataID", "43");
  auto task = Task(60);
  ASSERT_EQ(task->SetTaskInfo(R"({"DataType":3,"Title":"grp"})", 3, false), 0);
  ASSERT_EQ(task->Run(), 0);
  AnswerLast(*task, IXAnswerBuilder::IX(IXAnswer{"SHARE:deleteclouddata", {"X"}, {}, 0, ""}));
  EXPECT_TRUE(task->Finished());
  EXPECT_EQ(Status("grp_3", "DataID"), "");
  EXPECT_EQ(Status("other_3", "DataID"), "43");
}

// Files are fetched one at a time: SendTFSDownload asks for the first, its answer makes the task
// ask for the next, and the answer to the last finishes the task.
TEST_F(CloudDownloadTest, FileDownloadsFetchEachFileThenFinish) {
  const std::string tmp = core_.appInfo.GetTmpPath();
  const std::string content = R"({"Data":"{}","Files":["CloudSource|U1|a.png","CloudSource|U1|b.txt"]})";
  auto task = Download(Answer({{6, content, "1", "v1", "note"}}));
  const size_t before = Sent();
  ASSERT_EQ(task->SendTFSDownload(), 0);
  ASSERT_EQ(Sent(), before + 1);
  EXPECT_EQ(Last()->className, "CTAJob_TFSDownLoadEx");
  EXPECT_EQ(Last()->tfsRemote, "CloudSource|U1|a.png");
  EXPECT_EQ(Last()->tfsLocal, tmp + "a.png");
  AnswerLast(*task, "");
  EXPECT_EQ(Last()->tfsLocal, tmp + "b.txt");
  AnswerLast(*task, "");
  EXPECT_TRUE(task->Finished());
  EXPECT_EQ(Messages().back().first, 100);

  // Only the remote name's last part names the local file, and never as "..".
  auto up = Download(Answer({{6, R"({"Data":"{}","Files":["CloudSource|U1|..|x.png"]})", "1", "v1", "n2"}}));
  ASSERT_EQ(up->SendTFSDownload(), 0);
  EXPECT_EQ(Last()->tfsLocal, tmp + "x.png");
  // With ".." as the last part there is no usable local name, so the call returns 1 and no job
  // goes out.
  auto bad = Download(Answer({{6, R"({"Data":"{}","Files":["CloudSource|U1|.."]})", "1", "v1", "n3"}}));
  const size_t sent = Sent();
  EXPECT_EQ(bad->SendTFSDownload(), 1);
  EXPECT_EQ(Sent(), sent);
}

}  // namespace
