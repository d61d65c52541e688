/*
 * Pins down the requests a cloud sync task sends and what it does with the answers to its uploads.
 * The request tests put status, options and files in place, run a task and compare the body of the
 * last job, either whole against a literal or field by field. The answer tests go on from there,
 * reply to that job with AnswerLast and read status keys, events and the group list. The test
 * class supplies the group "grp", whose version, DataID and change time come back in the expected
 * bodies.
 */
#include "appcore/JsonMembers.h"
#include "ix/ixfunc.h"
#include "userdata/tests/CloudTaskFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace userdatatest;

// Writes the expected body as text: version line, numbered field names, values, then one zero
// byte. The zero is added as a string of length 1, because a literal "\0" would count as empty and
// add nothing.
std::string Ix(const char* name, const std::string& head, const std::string& row) {
  return IXVersionLine(2834, name, "\r\n") + head + "\r\n" + row + "\r\n" + std::string(1, '\0');
}

// Starts each test with a group the cloud already knows: a file plus version, change time and
// DataID under the key grp_3.
class CloudRequestTest : public CloudTaskTest {
 protected:
  CloudRequestTest() {
    WriteUser("grp.blk", "600000\r\n");
    SetStatus("grp_3", "serverver", "v7");
    SetStatus("grp_3", "LastChangeTime", std::to_string(kNow));
    SetStatus("grp_3", "DataID", "42");
  }
  // An upload task of the group "grp", run; null when it sent nothing.
  std::unique_ptr<CCloudSyncTask> RunUpload(const std::string& extra = "") {
    auto task = Task(9);
    // The extra text goes in just before the closing brace, so it must bring its own leading
    // comma.
    const std::string param = R"({"DataType":3,"Title":"grp","FileName":"grp.blk")" + extra + "}";
    if (task->SetTaskInfo(param, 0, false) != 0) return nullptr;
    const size_t before = Sent();
    task->Run();
    // What Run returns is not looked at; a job count that did not grow is what gives null. Callers
    // check for that before they read Last(), which would otherwise be an older job.
    return Sent() == before ? nullptr : std::move(task);
  }
  // There is exactly one row even when ret reports a failure, so a failed answer can still carry
  // an empty DataID.
  std::string UploadAnswer(const std::vector<std::string>& fields, const std::vector<std::string>& row, int ret = 0,
                           const std::string& message = "") {
    return IXAnswerBuilder::IX(IXAnswer{"SHARE:clouddata", fields, {row}, ret, message});
  }
};

// The whole body is compared, so order, numbering and spacing of the fields all count. The task id
// 9 travels as jobData.
TEST_F(CloudRequestTest, UploadBodyIsTheDocumentedIXRequest) {
  auto task = RunUpload();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(Last()->className, "CTAJob_InetTQL");
  EXPECT_EQ(Last()->jobType, 5);
  EXPECT_EQ(Last()->jobData, 9);
  EXPECT_EQ(Last()->name, "SHARE:clouddata");
  // The raw string keeps both backslashes of \\r\\n: the content is JSON text already, and its
  // escapes are doubled once more in the request.
  const std::string golden =
      Ix("SHARE:clouddata",
         "1,DataType|2,Title|3,Explain|4,DetailType|5,Application|6,QORID|7,PrivateFlag|8,StorageType|9,DataID|"
         "10,Version|11,Change|12,FroceUpAll|13,Content|",
         "3|grp|" + Gbk("板块信息") +
             R"(||0|U100|1|1|42|v7|0|0|{"Data": "600000\\r\\n","FileName": "grp.blk","Files": [],)"
             R"("LastChangeTime": "2023-11-15 06:13:20"}|)");
  EXPECT_EQ(Last()->body, golden);
  // The upload marks its key as this client's own change.
  EXPECT_EQ(svc_->SyncDataKeyAge("grp_3"), 0);
}

// With qsid 55 a pending change empties Version and leaves out the Change field, while without a
// change v7 and 0 go out as for qsid 0. An equal last title gives Application "End" for qsid 1 but
// not for 0. OID and MachineInfo go out for 16 but not for 0.
TEST_F(CloudRequestTest, UploadFieldsFollowChangeQsidAndOptions) {
  struct Case {
    int qsid;
    int change;
    const char* oid;
    const char* append;
    const char* upAllLast;
    const char* version;
    const char* changeField;
    const char* application;
    const char* machineInfo;
    const char* appendField;
  } cases[] = {
      {0, 1, "", "", "", "v7", "1", "0", "", ""},
      {55, 1, "", "", "", "", "", "0", "", ""},
      {55, 0, "", "", "", "v7", "0", "0", "", ""},
      {1, 0, "", "", "grp", "v7", "0", "End", "", ""},
      {0, 0, "", "", "grp", "v7", "0", "0", "", ""},
      {16, 0, "O1", "k=v", "", "v7", "0", "0", "MAC;1.0;***wwipreplaceflag****", "k=v"},
      {0, 0, "O1", "", "", "v7", "0", "0", "", ""},
  };
  for (const Case& c : cases) {
    core_.qsid = c.qsid;
    SetStatusInt("grp_3", "Change", c.change);
    // Each round sets all options, empty ones too, because the service is shared and would keep
    // the values of the round before.
    svc_->SetOpt("OID", c.oid);
    svc_->SetOpt("AppendParam", c.append);
    svc_->SetUpAllLastTitle(c.upAllLast);
    AddSeconds(10);
    auto task = RunUpload();
    ASSERT_NE(task, nullptr) << c.qsid;
    const std::string label = std::to_string(c.qsid) + "/" + std::to_string(c.change) + "/" + c.oid;
    EXPECT_EQ(IXField(Last(), "Version"), c.version) << label;
    EXPECT_EQ(IXField(Last(), "Change"), c.changeField) << label;
    // IXField gives empty text for an empty field and for a missing one alike, so the list of
    // field names is searched to tell them apart.
    EXPECT_EQ(Last()->body.find(",Change|") != std::string::npos, *c.changeField != '\0') << label;
    EXPECT_EQ(IXField(Last(), "Application"), c.application) << label;
    EXPECT_EQ(IXField(Last(), "MachineInfo"), c.machineInfo) << label;
    EXPECT_EQ(IXField(Last(), "OID"), *c.machineInfo ? c.oid : "") << label;
    EXPECT_EQ(IXField(Last(), "AppendParam"), c.appendField) << label;
  }
}

TEST_F(CloudRequestTest, QueryAndDeleteBodiesAreTheDocumentedIXRequests) {
  WriteUser("blockset.cfg", GroupList({{"G", "grp"}}));
  auto down = Task(2);
  ASSERT_EQ(down->SetTaskInfo(R"({"Title":"x","DataType":7})", 2, false), 0);
  ASSERT_EQ(down->Run(), 0);
  // Type 7 is sent as the types 0,2,3,5. The condition tells what this client has, as DataID and
  // version: the one group in the list gives "42:v7,".
  EXPECT_EQ(Last()->body,
            Ix("SHARE:queryclouddetail", "1,QORID|2,DataType|3,QueryType|4,Condition|", "U100|0,2,3,5|1|42:v7,|"));

  auto one = Task(3);
  // For a single item the body carries its DataID and own type, and QueryType is 0 instead of 1.
  ASSERT_EQ(one->SetTaskInfo(R"({"Title":"grp","DataType":3,"DataID":"42"})", 1, false), 0);
  ASSERT_EQ(one->Run(), 0);
  EXPECT_EQ(Last()->body, Ix("SHARE:queryclouddetail", "1,QORID|2,DataID|3,QueryType|4,DataType|", "U100|42|0|3|"));

  svc_->SetOpt("AppendParam", "k=v");
  auto del = Task(4);
  // No DataID is given here, so the 42 in the body has to come from the status of grp_3.
  ASSERT_EQ(del->SetTaskInfo(R"({"DataType":3,"Title":"grp"})", 3, false), 0);
  ASSERT_EQ(del->Run(), 0);
  EXPECT_EQ(Last()->body, Ix("SHARE:deleteclouddata", "1,DataID|2,QORID|3,AppendParam|", "42|U100|k=v|"));
  EXPECT_EQ(Last()->jobData, 4);

  ASSERT_EQ(one->SendQueryCloudVer(), 0);
  EXPECT_EQ(Last()->body, Ix("SHARE:querycloudver", "1,QORID|2,DataID|3,Title|4,DataType|", "U100|42|grp|3|"));
}

TEST_F(CloudRequestTest, IncrementalBodyIsTheDocumentedJson) {
  svc_->SetOpt("UserID", "C9");
  auto task = RunUpload(R"(,"UseIncrementalSync":true)");
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(Last()->name, "PData.SynchCloud");
  // Content is JSON inside a string, and its Data is JSON inside a string again, hence one
  // backslash before the outer quotes and three before the inner ones. No LastSync copy exists, so
  // the file's only line stands under "add" and "del" is empty.
  const std::string golden = R"([{"DataType": 3,"Title": "grp","Explain": ")" + Gbk("板块信息") +
      R"(","DetailType": "","Application": "0","QORID": "C9","PrivateFlag": "1","Password": "","Nick": "",)"
      R"("DataID": "42","OpFlag": "1","QSID": 0,"PhoneNum": "","StorageType": "1","CustID": "C9","CustName": "",)"
      R"("GroupName": "grp","DeviceName": "DeviceName_IMAC","Version": "v7","Change": false,)"
      R"("Content": "{\"FileName\": \"grp.blk\",\"Data\": \"{\\\"sort\\\": \\\"\\\",\\\"add\\\": \\\"600000\\\",)"
      R"(\\\"del\\\": \\\"\\\"}\",\"Files\": [],\"LastChangeTime\": \"2023-11-15 06:13:20\"}","AddType": "false"}])";
  EXPECT_EQ(Last()->body, golden);

  // The watch list always goes with its own data type.
  WriteUser("zoz.blk", "600000\r\n");
  auto zoz = Task(8);
  // Type 3 is passed on purpose; the item sent and the task itself must both end up with 1.
  ASSERT_EQ(
      zoz->SetTaskInfo(R"({"DataType":3,"Title":"zoz","FileName":"zoz.blk","UseIncrementalSync":true})", 0, false), 0);
  ASSERT_EQ(zoz->Run(), 0);
  CJsonRef sent(CJson::ParseText(Last()->body.c_str(), 936, 936));
  EXPECT_EQ(CJsonVariant::AsInteger(JsonItem(JsonItem(sent.get(), 0).get(), "DataType").get()), 1);
  EXPECT_EQ(zoz->DataType(), 1);
}

TEST_F(CloudRequestTest, ContentTooLargeForTheRequestEndsTheTaskUnsent) {
  svc_->SetOpt("AutoSyncPriData", 1);
  std::string lines;
  // A line has 6 digits, 20 letters and a line break, 28 bytes, so the text comes to 16800 bytes.
  for (int i = 0; i < 600; ++i) lines += std::to_string(100000 + i * 7) + "XXXXXXXXXXXXXXXXXXXX\r\n";
  WriteUser("grp.blk", lines);
  auto task = Task(9);
  // The lines pack well below the builder's limit but the content keeps them in the clear.
  ASSERT_EQ(task->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk"})", 0, false), 0);
  svc_->SetUpAllLastTitle("");
  // Swapped in after SetTaskInfo, because the request is built from what DataInfo holds when it is
  // sent.
  jsonmember::Set(jsonmember::Member(task->DataInfo(), "Content").get(), "Data",
                  CJsonVariant::NewString(lines.c_str()));
  const size_t before = Sent();
  // The 1 means that nothing was sent. The task finishes all the same, as no answer will come, and
  // ExceedMax keeps the reason.
  EXPECT_EQ(task->SendCloudData(), 1);
  EXPECT_EQ(Sent(), before);
  EXPECT_TRUE(task->Finished());
  EXPECT_EQ(StatusInt("grp_3", "ExceedMax"), 1);
  EXPECT_EQ(StatusInt("grp_3", "Sync"), 1);
}

// Letter case and position matter: G123 is refused but gA passes, NA:5 is refused but xNA: passes.
// The long default name is refused even with other letters around it, and an empty user passes.
TEST_F(CloudRequestTest, CloudUsersOfOtherKindsSendNothing) {
  struct Case {
    const char* user;
    bool valid;
  } cases[] = {
      {"guest", false}, {"G123", false}, {"E9", false}, {"NA:5", false}, {"xQorAssistantDefaultCloudUserx", false},
      {"", true},       {"U1", true},    {"gA", true},  {"xNA:", true},
  };
  for (const Case& c : cases) EXPECT_EQ(CCloudSyncTask::IsValidCloudUser(c.user), c.valid) << c.user;
  svc_->SetOpt("UserID", "guest");
  auto task = Task();
  // SetTaskInfo still accepts the task; it is the four senders that refuse, each with 1.
  ASSERT_EQ(task->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk"})", 0, false), 0);
  const size_t before = Sent();
  EXPECT_EQ(task->SendCloudData(), 1);
  EXPECT_EQ(task->SendIncSync(), 1);
  EXPECT_EQ(task->SendQueryCloudDetail(true), 1);
  EXPECT_EQ(task->SendDeleteCloudData(), 1);
  EXPECT_EQ(Sent(), before);
}

// The version comes from Verson where that field exists, so s1 wins over s2, and otherwise from
// Version. The third case shows the same for the other answer format.
TEST_F(CloudRequestTest, UploadAnswerRecordsTheNewIdAndVersion) {
  struct Case {
    bool jsonMix;
    std::vector<std::string> fields;
    std::vector<std::string> row;
    const char* version;
  } cases[] = {
      {false, {"DataID", "Verson", "Version"}, {"88", "s1", "s2"}, "s1"},
      {false, {"DataID", "Version"}, {"88", "s2"}, "s2"},
      {true, {"DataID", "Verson"}, {"88", "s3"}, "s3"},
  };
  for (const Case& c : cases) {
    // Set again in each round, since the success of the round before cleared it.
    SetStatusInt("grp_3", "Change", 1);
    AddSeconds(10);
    auto task = RunUpload();
    ASSERT_NE(task, nullptr);
    const IXAnswer answer{"SHARE:clouddata", c.fields, {c.row}, 0, ""};
    const std::string body = c.jsonMix ? IXAnswerBuilder::JSONMIX(answer) : IXAnswerBuilder::IX(answer);
    AnswerLast(*task, body);
    EXPECT_TRUE(task->Finished());
    EXPECT_EQ(task->DataID(), "88");
    EXPECT_EQ(task->ResultText(), "");
    EXPECT_EQ(Status("grp_3", "DataID"), "88");
    EXPECT_EQ(Status("grp_3", "serverver"), c.version);
    EXPECT_EQ(Status("grp_3", "LastSyncMD5").size(), 32u);
    EXPECT_EQ(StatusInt("grp_3", "Change"), 0);
    EXPECT_EQ(StatusInt("grp_3", "Sync"), 1);
  }
}

// The empty DataID of the answer reaches the task but must not replace the stored 42, or the next
// upload could no longer name its item.
TEST_F(CloudRequestTest, FailedUploadKeepsTheChangeAndIsRetried) {
  svc_->SetOpt("AutoSyncPriData", 1);
  SetStatusInt("grp_3", "Change", 1);
  SetStatusInt("grp_3", "Sync", 0);
  auto task = RunUpload();
  ASSERT_NE(task, nullptr);
  AnswerLast(*task, UploadAnswer({"DataID"}, {""}, -3, "busy"));
  EXPECT_TRUE(task->Finished());
  EXPECT_EQ(task->ResultText(), "busy(-3)");
  EXPECT_EQ(task->DataID(), "");
  EXPECT_EQ(StatusInt("grp_3", "Change"), 1);
  EXPECT_EQ(StatusInt("grp_3", "Sync"), 0);
  EXPECT_EQ(StatusInt("grp_3", "SyncFailTimes"), 1);
  EXPECT_EQ(Status("grp_3", "DataID"), "42");
  EXPECT_EQ(svc_->SyncDataKeyAge("grp_3"), 0);
  bool notified = false;
  for (const auto& event : session_->received) {
    auto* job = static_cast<FakeJob*>(event.pIJob);
    // There is no break, so the last matching event decides.
    if (job && job->name == "Local:CloudSvc") notified = JsonField(job->body, "ErrorInfo") == "busy";
  }
  EXPECT_TRUE(notified);
}

TEST_F(CloudRequestTest, GroupIdIsWrittenThroughTheWatchListStore) {
  core_.qsid = 1;
  WriteUser("blockset.cfg", GroupList({{"A", "ga"}, {"G", "GRP"}}));
  auto task = RunUpload();
  ASSERT_NE(task, nullptr);
  // The record keeps seven characters of the id, so 1234567890 reads back as 1234567. The task's
  // title "grp" finds the record coded GRP, at index 1.
  AnswerLast(*task, UploadAnswer({"DataID", "Verson"}, {"1234567890", "s1"}));
  std::string cached;
  Store()->LoadGroupFile(core_.UserRoot() + "blockset.cfg", cached);
  EXPECT_EQ(userdata::BlockRecordText(cached, 1, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField), "1234567");
  EXPECT_EQ(ReadUser("blockset.cfg"), cached);
  // Writing the id changes the group list itself, so the list's own status gets a checksum too.
  EXPECT_EQ(Status("blockset.cfg_2", "LastSyncMD5").size(), 32u);
  EXPECT_EQ(svc_->DownTime("grp_3"), core_.sessionManager.Now());
  // The store's next save starts from its cache, which holds the id.
  EXPECT_EQ(Store()->SetOpt("CreateGroup", "New", "gn"), 0);
  EXPECT_EQ(
      userdata::BlockRecordText(ReadUser("blockset.cfg"), 1, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField),
      "1234567");
}

}  // namespace
