/*
 * Runs CSelfStockDS through whole synchronisations against a fake session and checks the requests
 * it sends, the files it writes and the status items it leaves behind. A test prepares the user's
 * folder and the status section, starts a run with Execute, then plays the server by answering the
 * newest job. Once that answer returns, the follow-up request or the end notice can be inspected,
 * and it must be checked before the next answer replaces it. The fixture is built anew for each
 * test, but loops inside a test share one service and its state.
 */
#include "userdata/CSelfStockDS.h"

#include "ix/CIXCommon.h"
#include "testdoubles/IXAnswerBuilder.h"
#include "userdata/BlockIndex.h"
#include "userdata/ZozAnswer.h"
#include "userdata/tests/UserDataFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace userdatatest;
using qor::mobile::test::IXAnswer;
using qor::mobile::test::IXAnswerBuilder;

// The last part is the status key of the group "zoz", the text that MakeStatusKey("zoz") yields.
constexpr const char* kZozStatus = "PriChange/Status/zoz_1";

// A ret of 0 stands for a server that accepted the request; a non-zero ret with a message plays a
// refusal.
IXAnswer Ans(const std::string& name, std::vector<std::string> fields, std::vector<std::vector<std::string>> rows,
             int ret = 0, const std::string& message = "") {
  return IXAnswer{name, std::move(fields), std::move(rows), ret, message};
}

class SelfStockSyncTest : public ::testing::Test {
 protected:
  // The session is looked up by the name given to the client, so session_ sees the jobs that
  // client sends. The service takes its time from the session manager, not from the system clock.
  // With QueryVer at 0 a run goes straight to the choice between upload and download; a test that
  // wants the version question first turns it on again.
  SelfStockSyncTest() {
    core_.AddCloud();
    client_ = core_.CreateMBClient(16, "SyncSession");
    client_->SetUserInfo("U100", "user1", "code", 0);
    session_ = core_.sessionManager.Session("SyncSession");
    svc_ = std::make_unique<CSelfStockDS>(client_, &core_, [this] { return core_.sessionManager.Now(); });
    svc_->SetOpt("QueryVer", 0);
  }
  // The service was given pointers to the client and the core, so it has to go while core_ is
  // still alive.
  ~SelfStockSyncTest() override { svc_.reset(); }

  // This is the service's own cache configuration, so what a test stores here is what the next run
  // reads.
  qor::mobile::ILocalCfg& Cfg() { return *svc_->CacheCfg(); }
  void SetItem(const char* section, const char* key, const std::string& value) {
    Cfg().SetString(section, key, value.c_str(), -1, false);
  }
  std::string Item(const char* section, const char* key) {
    char sz[256] = {};
    return Cfg().GetString(section, key, sz, sizeof sz, -1, false);
  }
  // The file is replaced without the service knowing, so the option call must come after the
  // write. Loops that rewrite the list between runs of one service depend on it.
  void WriteZoz(const std::string& bytes) {
    std::filesystem::create_directories(core_.UserRoot());
    cfgtest::WriteFile(core_.UserRoot() + "zoz.blk", bytes);
    svc_->SetOpt("InvalidZOZCacheData");
  }
  std::string File(const std::string& name) { return cfgtest::ReadFile(core_.UserRoot() + name); }
  FakeJob* Last() { return session_->executed.empty() ? nullptr : session_->executed.back(); }
  size_t Sent() const { return session_->executed.size(); }
  // The value of a field of the last request (IX text with field names).
  std::string Field(const std::string& key) {
    FakeJob* job = Last();
    if (!job) return "<none>";
    CIXCommon ix(nullptr, nullptr);
    if (!ix.CreateStructToHostRead(job->name.c_str(), reinterpret_cast<const BYTE*>(job->body.data()),
                                   static_cast<DWORD>(job->body.size())))
      return "<unread>";
    // The buffer is zeroed and one byte larger than the room passed to the reader, so the text
    // ends in a NUL even when it fills the room.
    std::vector<char> out(65536, '\0');
    ix.MoveToLine(1);
    ix.GetItemValueFromKey(key.c_str(), out.data(), 65535);
    return out.data();
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void Answer(const IXAnswer& answer, bool jsonMix = false) {
    FakeJob* job = Last();
    ASSERT_NE(job, nullptr);
    session_->Answer(job, 0, jsonMix ? IXAnswerBuilder::JSONMIX(answer) : IXAnswerBuilder::IX(answer));
  }
  // The local notice that ended the last run: "code:text".
  std::string RunEnd() {
    // Searched from the newest entry back, so a test with several runs gets the notice of the
    // latest one.
    for (auto it = session_->received.rbegin(); it != session_->received.rend(); ++it) {
      auto* job = static_cast<FakeJob*>(it->pIJob);
      if (job && job->name == "Local:SelfStockDS") return std::to_string(job->errType) + ":" + job->errInfo;
    }
    return "<none>";
  }

  // The order of these members matters: core_ is built from the path of dir_, and destruction runs
  // the other way, so the folder outlives the core that uses it.
  platform::test::TempDir dir_{"zozsync"};
  UserDataCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CSelfStockDS> svc_;
};

// Without automatic sync the versions decide: different ones download, equal ones upload only if
// the list changed and no merge is asked for, and an empty local version downloads even with a
// change. With automatic sync the times count: 1,700,000,000 seconds lies before 2030, so the
// server's copy wins, while 1,900,000,000 falls in March 2030 and the local list goes up.
TEST_F(SelfStockSyncTest, VersionAndTimeRulesChooseUploadOrDownload) {
  struct Case {
    const char* name;
    bool autoSync;
    int merge;
    bool force;
    const char* localVer;
    const char* serverVer;
    int change;
    int sync;
    INT64 lastChange;
    const char* serverTime;
    const char* expected;  // function sent, or the run's end notice
  } cases[] = {
      {"versions differ", false, 0, false, "v1", "v2", 0, 0, 0, "", "ZOZ:DownSelfStock"},
      {"differ, forced", false, 0, true, "v1", "v2", 0, 0, 0, "", "ZOZ:UpSelfStock"},
      {"equal, changed", false, 0, false, "v1", "v1", 1, 0, 0, "", "ZOZ:UpSelfStock"},
      {"equal, unchanged", false, 0, false, "v1", "v1", 0, 0, 0, "", "ZOZ:DownSelfStock"},
      {"equal, changed, merging", false, 1, false, "v1", "v1", 1, 0, 0, "", "ZOZ:DownSelfStock"},
      {"empty local version", false, 0, false, "", "", 1, 0, 0, "", "ZOZ:DownSelfStock"},
      {"server newer", true, 0, false, "v1", "v2", 1, 0, 1'700'000'000, "2030-01-01 00:00:00", "ZOZ:DownSelfStock"},
      {"local change", true, 0, false, "v1", "v2", 1, 0, 1'900'000'000, "2030-01-01 00:00:00", "ZOZ:UpSelfStock"},
      {"same version", true, 0, false, "v1", "v1", 0, 1, 0, "", "same"},
      {"otherwise", true, 0, false, "v1", "v1", 0, 0, 0, "", "ZOZ:DownSelfStock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one service and one status section, so each must set every input again or it
    // would inherit values from the case before.
    WriteZoz("1600000\r\n");
    svc_->SetOpt("AutoSyncPriData", c.autoSync ? 1 : 0);
    svc_->SetOpt("GroupName", "zoz", 1);
    svc_->SetOpt("MergeDown", c.merge);
    svc_->SetOpt("FroceUp", c.force ? 1 : 0);
    // Set once more so that an unforced case runs with its own merge value, whatever the FroceUp
    // call did to it.
    if (!c.force) svc_->SetOpt("MergeDown", c.merge);
    SetItem(kZozStatus, "serverver", c.localVer);
    SetItem(kZozStatus, "CurServerVer", c.serverVer);
    Cfg().SetInt(kZozStatus, "Change", c.change, -1, false);
    Cfg().SetInt(kZozStatus, "Sync", c.sync, -1, false);
    SetItem(kZozStatus, "LastChangeTime", std::to_string(c.lastChange));
    SetItem(kZozStatus, "CurSvcUpdateTime", c.serverTime);
    const size_t before = Sent();
    ASSERT_EQ(svc_->Execute(0, "t", 0), 0);
    // An expectation starting with "ZOZ:" names a request; any other text means that nothing is
    // sent and the run ends at once with a notice.
    if (std::string(c.expected).rfind("ZOZ:", 0) == 0) {
      ASSERT_EQ(Sent(), before + 1);
      EXPECT_EQ(Last()->name, c.expected);
      EXPECT_EQ(svc_->Execute(0, "again", 0), -1);  // one run at a time
      // The refusal closes the run. Without it the run would stay open and Execute would return -1
      // for the next case.
      Answer(Ans(Last()->name, {"Version", "GroupName"}, {}, 9, "stop"));
    } else {
      EXPECT_EQ(Sent(), before);
      EXPECT_EQ(RunEnd(), "0:" + Gbk("自选股版本相同,不需要更新"));
    }
    EXPECT_EQ(svc_->GetOpt("IfSyncPending"), 0);
  }
}

TEST_F(SelfStockSyncTest, QueryAnswersStoreVersionsAndAnEmptyServerVersionForcesUpload) {
  svc_->SetOpt("QueryVer", 1);
  WriteZoz("1600000\r\n");
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  ASSERT_EQ(Last()->name, "ZOZ:QueryVer");
  EXPECT_EQ(Field("QORID"), "U100");
  EXPECT_EQ(Field("GroupName"), "zoz");
  Answer(Ans("ZOZ:QueryVer", {"GroupName", "Version", "UpdateTime", "Remark"},
             {{"zoz", "", "2026-01-02 03:04:05", "{\"LastChangeTime\":\"2026-02-03 04:05:06\"}"}}),
         true);
  // The time inside Remark wins over the UpdateTime column, which held 2026-01-02.
  EXPECT_EQ(Item(kZozStatus, "CurSvcUpdateTime"), "2026-02-03 04:05:06");
  EXPECT_EQ(Last()->name, "ZOZ:UpSelfStock");
  EXPECT_EQ(Field("SelfStock"), "1600000\r\n");
  // A list this short travels as plain text, which the request marks with IFZip 0.
  EXPECT_EQ(Field("IFZip"), "0");
  Answer(Ans("ZOZ:UpSelfStock", {"Version", "GroupName"}, {{"v7", "zoz"}}));
  EXPECT_EQ(Item(kZozStatus, "serverver"), "v7");
  EXPECT_EQ(RunEnd(), "0:" + Gbk("数据同步完成"));
  // The cloud service hears of the upload with the version the server has just assigned, not the
  // one held before.
  EXPECT_EQ(core_.Cloud()->Calls("PutSyncDataKey"), (std::vector<std::string>{"zoz,1,v7"}));
}

TEST_F(SelfStockSyncTest, GroupDataGoesInlineUpToSixThousandAndFortyFourBytes) {
  // With packing off, the size of the field equals the size of the file, so the limit can be
  // tested to the byte.
  svc_->SetOpt("Zip", 0);
  svc_->SetOpt("FroceUp", 1);
  svc_->SetOpt("AutoSyncPriData", 1);
  for (size_t size : {size_t{6144}, size_t{6145}}) {
    SCOPED_TRACE(size);
    std::string list;
    while (list.size() + 9 <= size) list += "1600000\r\n";
    // Whole lines of 9 bytes reach 6138 in both passes. The rest becomes one odd line: four sevens
    // plus the line end for 6144, five for 6145. A size that left fewer than 2 bytes over would
    // make this subtraction wrap.
    list += std::string(size - list.size() - 2, '7') + "\r\n";
    WriteZoz(list);
    const size_t before = Sent();
    ASSERT_EQ(svc_->Execute(0, "", 0), 0);
    if (size == 6144) {
      ASSERT_EQ(Sent(), before + 1);
      EXPECT_EQ(Field("SelfStock").size(), 6144u);
      Answer(Ans("ZOZ:UpSelfStock", {"Version", "GroupName"}, {{"v1", "zoz"}}));
      EXPECT_EQ(Item(kZozStatus, "ExceedMax"), "");
    } else {
      EXPECT_EQ(Sent(), before);
      // Too long a list ends the run with code 0, not -1; what lasts is the ExceedMax mark, which
      // the download below runs into.
      EXPECT_EQ(RunEnd(), "0:" + Gbk("您的自选股数量超过限制，请删除部分后重试"));
      EXPECT_EQ(Item(kZozStatus, "ExceedMax"), "1");
    }
  }
  // While the big list is pending, downloads in automatic sync are refused.
  svc_->SetOpt("MergeDown", 1);
  // The request still goes out, and the refusal comes only when the answer arrives.
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  ASSERT_EQ(Last()->name, "ZOZ:DownSelfStock");
  Answer(Ans("ZOZ:DownSelfStock", {"Version", "SelfStock"}, {{"v2", "1600001\r\n"}}));
  EXPECT_EQ(RunEnd(), "-1:" + Gbk("有历史数据上传未完成,放弃同步"));
}

TEST_F(SelfStockSyncTest, LargePrivateFilesGoByFileUploadThenByName) {
  svc_->SetOpt("IfSyncPri", 1);
  svc_->SetOpt("FroceUp", 1);
  std::filesystem::create_directories(core_.UserRoot());
  std::string noise;
  // A fixed seed and wrapping unsigned arithmetic give the same 6000 bytes on each run. They
  // hardly compress, so the packed file stays too big to be sent inside a request.
  for (unsigned i = 0, x = 12345; i < 6000; ++i) noise += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  cfgtest::WriteFile(core_.UserRoot() + "PriGS.dat", noise);
  WriteZoz("1600000\r\n");
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  ASSERT_EQ(Last()->name, "ZOZ:UpSelfStock");
  Answer(Ans("ZOZ:UpSelfStock", {"Version", "GroupName"}, {{"v1", "zoz"}}));
  // The private file has its turn only after the list has been answered, and its bytes go ahead as
  // a file transfer.
  ASSERT_EQ(Last()->className, "CTAJob_TFSUpLoadEx");
  EXPECT_EQ(Last()->tfsRemote, "memtrans|U100_PriGS.dat.dat");
  std::string unpacked;
  // Read before the job is answered, while the upload is still open.
  const std::string uploaded = cfgtest::ReadFile(Last()->tfsLocal);
  ASSERT_TRUE(userdata::UnpackZozData(uploaded, 1 << 20, unpacked));
  EXPECT_EQ(unpacked, noise);
  // Only after the transfer has succeeded does the real request follow. It refers to the stored
  // file through FID and leaves Personalized empty.
  session_->Answer(Last(), 0, "");
  ASSERT_EQ(Last()->name, "ZOZ:UpPersonalized");
  EXPECT_EQ(Field("FID"), "memtrans|U100_PriGS.dat.dat");
  EXPECT_EQ(Field("Personalized"), "");
  EXPECT_EQ(Field("IFZip"), "1");
}

TEST_F(SelfStockSyncTest, CompressedDownloadsUnpackIntoBoundedBuffers) {
  svc_->SetOpt("IfSyncPri", 1);
  svc_->SetOpt("MergeDown", 0);
  WriteZoz("");
  std::string packed;
  ASSERT_TRUE(userdata::PackZozData("private settings", packed));
  std::string big;
  // Equal letters pack into very little, so it is the unpacked size that meets the limit, not the
  // size of the answer.
  ASSERT_TRUE(userdata::PackZozData(std::string(70000, 'a'), big));
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  ASSERT_EQ(Last()->name, "ZOZ:DownSelfStock");
  Answer(Ans("ZOZ:DownSelfStock", {"Version", "SelfStock", "IFZip"}, {{"v1", packed, "1"}}));
  // The payload has no line end; the service adds one when it stores a list.
  EXPECT_EQ(File("zoz.blk"), "private settings\r\n");
  ASSERT_EQ(Last()->name, "ZOZ:DownPersonalized");
  EXPECT_EQ(Field("GroupName"), "PriGS.dat");
  // 70,000 bytes do not fit the 64 KiB of an ordinary private file.
  Answer(Ans("ZOZ:DownPersonalized", {"Version", "Personalized", "Remark"},
             {{"v1", big, "{\"FileName\":\"PriGS.dat\"}"}}));
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "PriGS.dat"));
  // A file that does not fit is skipped, and the run goes on with the next one.
  ASSERT_EQ(Last()->name, "ZOZ:DownPersonalized");
  EXPECT_EQ(Field("GroupName"), "PriCS.dat");
  Answer(Ans("ZOZ:DownPersonalized", {"Version", "Personalized", "Remark"},
             {{"v3", big, "{\"FileName\":\"PriCS.dat\"}"}}));
  // The same 70,000 bytes are accepted here, so the room depends on which file is being
  // downloaded.
  EXPECT_EQ(File("PriCS.dat"), std::string(70000, 'a'));
  EXPECT_EQ(Item("PriChange/Status/PriCS.dat_3", "serverver"), "v3");
  EXPECT_EQ(RunEnd(), "0:" + Gbk("数据同步完成"));
}

TEST_F(SelfStockSyncTest, ServerFileNamesCannotLeaveTheUserFolder) {
  svc_->SetOpt("IfSyncPri", 1);
  svc_->SetOpt("MergeDown", 0);
  WriteZoz("");
  std::string packed;
  // The content is valid, which leaves the file name as the only reason not to write it.
  ASSERT_TRUE(userdata::PackZozData("x", packed));
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  // An answer without rows brings no list, yet the run moves on to the private files.
  Answer(Ans("ZOZ:DownSelfStock", {"Version"}, {}));
  Answer(Ans("ZOZ:DownPersonalized", {"Version", "Personalized", "Remark"},
             {{"v1", packed, "{\"FileName\":\"../evil\"}"}}));
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "../evil"));
}

TEST_F(SelfStockSyncTest, DownloadedLinesMergeThenTheMergedListGoesUp) {
  WriteZoz("1600000\r\n");
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  ASSERT_EQ(Last()->name, "ZOZ:DownSelfStock");
  Answer(Ans("ZOZ:DownSelfStock", {"Version", "SelfStock", "GroupName"}, {{"v5", "31#00700\r\n1600000\r\n", "zoz"}}),
         true);
  // Local lines keep their place and only the unknown one is appended, although the server listed
  // it first.
  EXPECT_EQ(File("zoz.blk"), "1600000\r\n31#00700\r\n");
  EXPECT_EQ(core_.Cloud()->Calls("SetPriInfo").back(), "zoz_1,1,0,zoz.blk");
  EXPECT_EQ(core_.Cloud()->Calls("SetDownTime"), (std::vector<std::string>{"zoz"}));
  // The merged list is sent back in the same run, under the version that came with the download.
  ASSERT_EQ(Last()->name, "ZOZ:UpSelfStock");
  EXPECT_EQ(Field("SelfStock"), "1600000\r\n31#00700\r\n");
  EXPECT_EQ(Field("Version"), "v5");
  const auto messages = core_.appInfo.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), std::make_pair(100, std::string("{\"DataType\":1}")));
}

TEST_F(SelfStockSyncTest, DataThatDoesNotInflateIsNotWritten) {
  WriteZoz("1600000\r\n");
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  // IFZip 1 sends the text through unpacking, and the failure ends the run before the stored list
  // is touched.
  Answer(Ans("ZOZ:DownSelfStock", {"Version", "SelfStock", "IFZip"}, {{"v1", "bm90IHpsaWI=", "1"}}));
  EXPECT_EQ(RunEnd(), "-1:" + Gbk("解压失败"));
  EXPECT_EQ(File("zoz.blk"), "1600000\r\n");
}

TEST_F(SelfStockSyncTest, ATransportFailureDropsTheQueue) {
  svc_->SetOpt("IfSyncPri", 1);
  WriteZoz("1600000\r\n");
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  // The count covers what is still queued as well as the request already sent.
  EXPECT_EQ(svc_->GetOpt("IfSyncPending"), 3);
  // This code reports a failed transport, unlike the ret inside an answer, which comes from the
  // server.
  session_->Answer(Last(), 7, "");
  EXPECT_EQ(svc_->GetOpt("IfSyncPending"), 0);
  EXPECT_EQ(Item(kZozStatus, "SyncFailTimes"), "1");
  // This file was never requested, but its failure count rises with the rest of the dropped queue.
  EXPECT_EQ(Item("PriChange/Status/PriCS.dat_3", "SyncFailTimes"), "1");
  EXPECT_EQ(svc_->Execute(0, "", 0), 0);  // a new run may start
}

TEST_F(SelfStockSyncTest, GuestAndSimilarUsersAreNotSynchronised) {
  for (const char* user : {"guest", "Guest1", "E123", "NA:1", "xQorAssistantDefaultCloudUser"}) {
    svc_->SetOpt("UserID", user);
    WriteZoz("1600000\r\n");
    const size_t before = Sent();
    // Execute reports success for these users too; only the missing request and the notice show
    // that nothing was synchronised.
    ASSERT_EQ(svc_->Execute(0, "", 0), 0);
    EXPECT_EQ(Sent(), before) << user;
    EXPECT_EQ(RunEnd(), "0:" + Gbk("账户异常")) << user;
  }
}

TEST_F(SelfStockSyncTest, IndexDownloadsOnlyAddGroups) {
  svc_->SetOpt("IfSyncPri", 1);
  svc_->SetOpt("MergeDown", 0);
  // Once a group exists, blockset.cfg is requested ahead of the private files; without one, the
  // first request after the list is for PriGS.dat.
  ASSERT_EQ(svc_->SetOpt("CreateGroup", "Mine", "mine"), 0);
  WriteZoz("");
  ASSERT_EQ(svc_->Execute(0, "", 0), 0);
  Answer(Ans("ZOZ:DownSelfStock", {"Version"}, {}));
  ASSERT_EQ(Last()->name, "ZOZ:DownPersonalized");
  EXPECT_EQ(Field("GroupName"), "blockset.cfg");
  std::string packed;
  // "../x" is no valid group code, so this second record must be dropped while the first is kept.
  const std::string index = userdata::MakeBlockRecord("Theirs", "theirs") + userdata::MakeBlockRecord("Bad", "../x");
  ASSERT_TRUE(userdata::PackZozData(index, packed));
  Answer(Ans("ZOZ:DownPersonalized", {"Version", "Personalized", "Remark"},
             {{"v1", packed, "{\"FileName\":\"blockset.cfg\"}"}}));
  const std::string stored = File("blockset.cfg");
  // The server's index does not contain "mine", yet it survives in first place: a download adds
  // groups and removes none.
  ASSERT_EQ(userdata::BlockRecordCount(stored), 2u);
  EXPECT_EQ(userdata::BlockRecordCode(stored, 0), "mine");
  EXPECT_EQ(userdata::BlockRecordCode(stored, 1), "theirs");
}

}  // namespace
