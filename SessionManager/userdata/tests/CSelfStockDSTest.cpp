/*
 * Exercises the store of stock groups through its text-keyed SetOpt and GetOpt calls, then checks
 * the files it leaves behind. A group is a record in blockset.cfg, with a title and a code, plus a
 * .blk file named by the lowercased code with one stock per line. Edits that should reach the
 * cloud leave a SetPriInfo mark on the cloud double, so the tests compare marks as well as file
 * contents. The store caches what it reads, so a file changed behind its back counts only after
 * the cache is invalidated or before the first read.
 */
#include "userdata/CSelfStockDS.h"

#include "userdata/BlockIndex.h"
#include "userdata/tests/UserDataFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace userdatatest;

// Gives each test its own temporary user folder, a cloud double that records calls, and a store
// without an owner client.
class SelfStockStoreTest : public ::testing::Test {
 protected:
  SelfStockStoreTest() {
    core_.AddCloud();
    svc_ = std::make_unique<CSelfStockDS>(nullptr, &core_);
  }
  ~SelfStockStoreTest() override { svc_.reset(); }

  // An empty code asks the store to derive one from the initials of the title.
  int Create(const std::string& title, const std::string& code = "") {
    return svc_->SetOpt("CreateGroup", title.c_str(), code.c_str());
  }
  int Add(const std::string& group, const std::string& code, int market) {
    return svc_->SetOpt("AddZOZ", group.c_str(), code.c_str(), market);
  }
  std::string File(const std::string& name) { return cfgtest::ReadFile(core_.UserRoot() + name); }
  std::string Index() { return File("blockset.cfg"); }
  std::vector<std::string> Marks() { return core_.Cloud()->Calls("SetPriInfo"); }
  // The buffer starts zeroed, so a call that writes nothing comes back as an empty string.
  std::string AllGroups() {
    char out[2048] = {};
    svc_->SetOpt("GetAllGroup", out, static_cast<int>(sizeof out));
    return out;
  }
  std::string AllZOZ(const std::string& group) {
    char out[2048] = {};
    svc_->SetOpt("GetAllZOZ", group.c_str(), out, static_cast<int>(sizeof out));
    return out;
  }
  // The count starts at -1, so a call that never sets it can't be mistaken for an empty group.
  int Count(const std::string& group, const std::string& filter) {
    int count = -1;
    svc_->SetOpt("GetGroupItemNum", group.c_str(), filter.c_str(), &count);
    return count;
  }

  // The order matters: core_ takes its path from dir_ and svc_ uses core_. Members are destroyed
  // in reverse, so the store goes first and the folder last.
  platform::test::TempDir dir_{"selfstock"};
  UserDataCore core_{dir_.path().string()};
  std::unique_ptr<CSelfStockDS> svc_;
};

// The cases share one store and run in order. The fifth is refused with -1 because its initials,
// KJ, were taken by the first, while -2 stands for a code that can't be derived or used.
TEST_F(SelfStockStoreTest, CreateGroupDerivesChecksAndLimitsCodes) {
  struct Case {
    std::string title;
    std::string code;
    int result;
  } cases[] = {
      {Gbk("科技"), "", 0},  // initials become the code
      {Gbk("★"), "", -2},  // no initials
      {"Mine", "Zoz", -1},  // reserved, any case
      {"Again", "jy_wdcc", -1},  // reserved
      {Gbk("空间"), "", -1},  // same initials as the first
      {"Slash", "a/b", -2},  // a code that cannot name a file
      {"ok", "ok_2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Create(c.title, c.code), c.result) << c.code;
  const std::string index = Index();
  ASSERT_EQ(userdata::BlockRecordCount(index), 2u);
  EXPECT_EQ(userdata::BlockRecordCode(index, 0), "KJ");
  EXPECT_EQ(userdata::BlockRecordTitle(index, 0), Gbk("科技"));
  EXPECT_EQ(index.substr(100, 20), std::string(20, '\0'));
  // Only the two successful creations mark the list. The five refused ones leave no trace.
  EXPECT_EQ(Marks(), (std::vector<std::string>{"blockset.cfg_2,1,0,blockset.cfg", "blockset.cfg_2,1,0,blockset.cfg"}));
  // Creating a group writes just its record. The stock file appears with the first stock added.
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "kj.blk"));
  EXPECT_EQ(AllGroups(),
            "[{\"Name\": \"" + Gbk("科技") + "\",\"GroupName\": \"KJ\"},{\"Name\": \"ok\",\"GroupName\": \"ok_2\"}]");
}

TEST_F(SelfStockStoreTest, GroupLimitRefusesTheHundredAndFiftyFirst) {
  core_.SetSystem("ShowSyncTip=1\r\n");
  for (int i = 0; i < 150; ++i) ASSERT_EQ(Create("g" + std::to_string(i), "g" + std::to_string(i)), 0);
  EXPECT_EQ(Create("g150", "g150"), 1);
  const auto messages = core_.appInfo.Messages();
  // One message for 151 calls: the 150 accepted ones stay silent.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, 101);
  EXPECT_EQ(messages[0].second, Gbk("创建分组失败, 超过最大限制, 请清理分组重试"));
  // The limit depends on the switch, so the very same call now succeeds.
  core_.SetSystem("ShowSyncTip=0\r\n");
  EXPECT_EQ(Create("g150", "g150"), 0);
}

TEST_F(SelfStockStoreTest, AddZOZKeepsOneLinePerStockNewestFirst) {
  EXPECT_EQ(Add("zoz", "600000", 1), 0);
  EXPECT_EQ(Add("zoz", "00700", 31), 0);
  EXPECT_EQ(Add("zoz", "600000", 1), 0);
  // New stocks go on top, and adding 600000 again neither moves it nor adds a line. Market 1 is
  // written directly before the code, market 31 with a # between them.
  EXPECT_EQ(File("zoz.blk"), "31#00700\r\n1600000\r\n");
  // Three calls returned 0 but only two marks exist, because the repeated stock changed nothing.
  EXPECT_EQ(Marks(), (std::vector<std::string>{"zoz_1,1,0,zoz.blk", "zoz_1,1,0,zoz.blk"}));
  EXPECT_EQ(svc_->SetOpt("ExistZOZ", "zoz", "00700", 31), 1);
  EXPECT_EQ(svc_->SetOpt("ExistZOZ", "zoz", "00700", 2), 0);
}

TEST_F(SelfStockStoreTest, ItemLimitNamesTheGroupTitle) {
  core_.SetSystem("ShowSyncTip=1\r\nMaxBlockItemNum=2\r\n");
  // The derived code is KJ, which the following calls use. The message must still show the title.
  ASSERT_EQ(Create(Gbk("科技")), 0);
  EXPECT_EQ(Add("KJ", "600000", 1), 0);
  EXPECT_EQ(Add("KJ", "600001", 1), 0);
  EXPECT_EQ(Add("KJ", "600002", 1), 1);
  // KJ is full with two lines, but zjll takes the stock and adds no second message, as the count
  // below confirms.
  EXPECT_EQ(Add("zjll", "600002", 1), 0);  // never limited
  const auto messages = core_.appInfo.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].second, Gbk("分组 [科技] 添加失败, 超过最大限制, 请清理数据重试"));
}

TEST_F(SelfStockStoreTest, ShortGroupsDropTheirOldestLinesUnmarked) {
  // Eighty lines of 9 bytes would make 720. The bounds of 480 and 519 leave room for 54 to 57
  // whole lines.
  for (int i = 0; i < 80; ++i) ASSERT_EQ(Add("zjll", std::to_string(600000 + i), 1), 0);
  const std::string file = File("zjll.blk");
  EXPECT_LT(file.size(), 520u);
  EXPECT_GE(file.size(), 480u);
  // The newest stock is still on top, so the cut was made at the bottom, and it fell on a line
  // end.
  EXPECT_EQ(file.substr(0, 9), "1600079\r\n");
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  EXPECT_TRUE(Marks().empty());
}

TEST_F(SelfStockStoreTest, DelZOZRemovesOnlyTheWholeLine) {
  // The text 2#00700 is also the tail of 12#00700. A plain substring search would cut into the
  // first line instead of removing the second.
  ASSERT_EQ(svc_->SetOpt("SetAllZOZ", "zoz", "[[\"12\",\"00700\"],[\"2\",\"00700\"],[\"1\",\"600000\"]]"), 0);
  EXPECT_EQ(File("zoz.blk"), "12#00700\r\n2#00700\r\n1600000\r\n");
  EXPECT_EQ(svc_->SetOpt("DelZOZ", "zoz", "00700", 2), 0);
  EXPECT_EQ(File("zoz.blk"), "12#00700\r\n1600000\r\n");
  const size_t marks = Marks().size();
  EXPECT_EQ(svc_->SetOpt("DelZOZ", "zoz", "00700", 2), 0);
  EXPECT_EQ(Marks().size(), marks);  // nothing found, nothing marked
}

TEST_F(SelfStockStoreTest, GetAllZOZDropsRepeatsAndRewritesTheFile) {
  ASSERT_TRUE(std::filesystem::create_directories(core_.UserRoot()) || true);
  // The last line repeats the first but has no line end, so the two match only if line ends are
  // left out of the comparison.
  cfgtest::WriteFile(core_.UserRoot() + "zoz.blk", "1600000\r\n31#00700\r\n1600000");
  EXPECT_EQ(AllZOZ("zoz"), "[[\"1\",\"600000\"],[\"31\",\"00700\"]]");
  EXPECT_EQ(File("zoz.blk"), "1600000\r\n31#00700\r\n");
  // Reading the whole group also asks the cloud service for the group's first sync.
  EXPECT_EQ(core_.Cloud()->Calls("SetRunFirstSync"), (std::vector<std::string>{"zoz"}));
  char untouched[8] = "same";
  // An empty group returns 1 and leaves the caller's buffer as it was, so callers must check the
  // result before they use the text.
  EXPECT_EQ(svc_->SetOpt("GetAllZOZ", "empty", untouched, 8), 1);
  EXPECT_STREQ(untouched, "same");
}

TEST_F(SelfStockStoreTest, GroupItemNumFiltersByMarket) {
  ASSERT_EQ(svc_->SetOpt("SetAllZOZ", "zoz", "[[\"1\",\"600000\"],[\"0\",\"000001\"],[\"31\",\"00700\"]]"), 0);
  // An empty filter counts all lines, and so does one that can't be parsed. A group without a file
  // counts 0, not the initial -1.
  EXPECT_EQ(Count("zoz", "[]"), 3);
  EXPECT_EQ(Count("zoz", "[1]"), 1);
  EXPECT_EQ(Count("zoz", "[1,31]"), 2);
  EXPECT_EQ(Count("zoz", "not json"), 3);
  EXPECT_EQ(Count("nothing", "[]"), 0);
}

TEST_F(SelfStockStoreTest, AddZozArrSkipsKnownLinesAndPutsNewOnTop) {
  ASSERT_EQ(Add("zoz", "600000", 1), 0);
  // Here the markets are numbers, not strings as in SetAllZOZ. The known 600000 is skipped, and
  // the two new stocks go on top in the order of the array, where single adds would have reversed
  // them.
  EXPECT_EQ(svc_->SetOpt("AddZozArr", "zoz", "[[1,\"600000\"],[31,\"00700\"],[0,\"000001\"]]"), 0);
  EXPECT_EQ(File("zoz.blk"), "31#00700\r\n0000001\r\n1600000\r\n");
}

TEST_F(SelfStockStoreTest, GroupFilesAreFoundInAnySpellingAndWrittenInOne) {
  std::filesystem::create_directories(core_.UserRoot());
  cfgtest::WriteFile(core_.UserRoot() + "ABC.blk", "1600000");
  EXPECT_EQ(svc_->SetOpt("ExistZOZ", "Abc", "600000", 1), 1);
  // The missing line end was added on the first read, in the one spelling.
  EXPECT_EQ(File("abc.blk"), "1600000\r\n");
  // This check needs a file system that distinguishes case. Otherwise abc.blk would also be found
  // as ABC.blk.
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "ABC.blk"));
  EXPECT_EQ(Add("ABC", "00700", 31), 0);
  EXPECT_EQ(File("abc.blk"), "31#00700\r\n1600000\r\n");
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "ABC.blk"));
  EXPECT_EQ(svc_->SetOpt("ExistZOZ", "abc", "00700", 31), 1);
}

TEST_F(SelfStockStoreTest, FailedSaveIsReportedAndKeepsTheCache) {
  ASSERT_EQ(Add("zoz", "600000", 1), 0);
  // A folder where the file's new version would go makes the write fail.
  std::filesystem::create_directories(core_.UserRoot() + "kj.blk/inner");
  // Creating the group succeeds in spite of the folder, since only the index is written at this
  // point.
  ASSERT_EQ(Create(Gbk("科技")), 0);
  const size_t marks = Marks().size();
  EXPECT_EQ(Add("KJ", "600000", 1), 1);
  // The stock that couldn't be saved must not show up from memory either, and no mark may announce
  // it to the cloud.
  EXPECT_EQ(svc_->SetOpt("ExistZOZ", "KJ", "600000", 1), 0);
  EXPECT_EQ(Marks().size(), marks);
  EXPECT_EQ(svc_->SetOpt("ExistZOZ", "zoz", "600000", 1), 1);
}

TEST_F(SelfStockStoreTest, IndexFilesAreCleanedOnLoad) {
  std::filesystem::create_directories(core_.UserRoot());
  cfgtest::WriteFile(core_.UserRoot() + "blockset.cfg", std::string(100, 'x'));
  EXPECT_EQ(AllGroups(), "");
  // With no groups the call leaves the variable alone, so 7 survives.
  int count = 7;
  svc_->SetOpt("GetGroupNum", &count);
  EXPECT_EQ(count, 7);
  const std::string twice = userdata::MakeBlockRecord("A", "ka") + userdata::MakeBlockRecord("B", "ka");
  cfgtest::WriteFile(core_.UserRoot() + "blockset.cfg", twice);
  // The file was replaced outside the store, so the cached list has to be dropped before the new
  // one is read. Of the two records with code ka, one is kept.
  svc_->SetOpt("InvalidZOZCacheData");
  svc_->SetOpt("GetGroupNum", &count);
  EXPECT_EQ(count, 1);
}

TEST_F(SelfStockStoreTest, RenameMovesTheFileAndRefusesTakenCodes) {
  ASSERT_EQ(Create(Gbk("科技")), 0);
  ASSERT_EQ(Create("Other", "QT"), 0);
  ASSERT_EQ(Add("KJ", "600000", 1), 0);
  // The result tells the cases apart: -1 for initials that another group already uses, -2 for a
  // title without initials.
  EXPECT_EQ(svc_->SetOpt("ReNameGroup", Gbk("科技").c_str(), Gbk("其他").c_str()), -1);  // QT is taken
  EXPECT_EQ(svc_->SetOpt("ReNameGroup", Gbk("科技").c_str(), Gbk("★").c_str()), -2);
  // A wrong old title still returns 0 but changes nothing, so the result alone doesn't prove a
  // rename.
  EXPECT_EQ(svc_->SetOpt("ReNameGroup", "wrong title", Gbk("新能源").c_str()), 0);
  EXPECT_EQ(userdata::BlockRecordCode(Index(), 0), "KJ");
  EXPECT_EQ(svc_->SetOpt("ReNameGroup", Gbk("科技").c_str(), Gbk("新能源").c_str()), 0);
  EXPECT_EQ(userdata::BlockRecordCode(Index(), 0), "XNY");
  // The stocks follow the new code: kj.blk becomes xny.blk with the same content.
  EXPECT_EQ(File("xny.blk"), "1600000\r\n");
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "kj.blk"));
}

TEST_F(SelfStockStoreTest, DelGroupRemovesRecordAndEverySpellingOfItsFile) {
  // With automatic sync on, the deletion is also passed to the cloud, as the last check shows.
  core_.Cloud()->autoSync = 1;
  ASSERT_EQ(Create("A", "ka"), 0);
  ASSERT_EQ(Create("B", "kb"), 0);
  // Two spellings can exist side by side only where the file system distinguishes case. The .bak
  // file checks that the whole name is compared, not just its beginning.
  cfgtest::WriteFile(core_.UserRoot() + "KA.blk", "1600000\r\n");
  cfgtest::WriteFile(core_.UserRoot() + "Ka.blk", "1600000\r\n");
  cfgtest::WriteFile(core_.UserRoot() + "ka.blk.bak", "keep");
  EXPECT_EQ(svc_->SetOpt("DelGroup", "KA"), 0);
  EXPECT_EQ(userdata::BlockRecordCount(Index()), 1u);
  EXPECT_EQ(userdata::BlockRecordCode(Index(), 0), "kb");
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "KA.blk"));
  EXPECT_FALSE(std::filesystem::exists(core_.UserRoot() + "Ka.blk"));
  EXPECT_EQ(File("ka.blk.bak"), "keep");
  // The task carries the code as the caller spelled it, KA, with data type 3 for a group and
  // operation 3 for delete.
  EXPECT_EQ(core_.Cloud()->Calls("AddSyncTask"), (std::vector<std::string>{"{\"Title\": \"KA\",\"DataType\": 3},3"}));
}

TEST_F(SelfStockStoreTest, NamesThatCouldLeaveTheUserFolderAreRefused) {
  std::filesystem::create_directories(core_.UserRoot());
  cfgtest::WriteFile(core_.UserRoot() + "../outside.blk", "1600000\r\n");
  EXPECT_EQ(Add("../outside", "00700", 31), 1);
  EXPECT_EQ(svc_->SetOpt("DelAllZOZ", "../outside", 1), 1);
  EXPECT_EQ(File("../outside.blk"), "1600000\r\n");
  EXPECT_EQ(svc_->SetOpt("SetAllGroup", "[{\"Name\":\"x\",\"GroupName\":\"../x\"}]"), 1);
  // This call returns 0 even for a name it won't touch, so the unchanged file is the real proof.
  EXPECT_EQ(svc_->SetOpt("DelGroup", "../outside"), 0);
  EXPECT_EQ(File("../outside.blk"), "1600000\r\n");
}

TEST_F(SelfStockStoreTest, SetAllGroupKeepsDataIDsOfOldRecords) {
  std::filesystem::create_directories(core_.UserRoot());
  std::string old = userdata::MakeBlockRecord("A", "ka");
  userdata::SetBlockRecordText(old, 0, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField, "1234567");
  cfgtest::WriteFile(core_.UserRoot() + "blockset.cfg", old);
  EXPECT_EQ(
      svc_->SetOpt("SetAllGroup", "[{\"Name\":\"N1\",\"GroupName\":\"c1\"},{\"Name\":\"N2\",\"GroupName\":\"c2\"}]"),
      0);
  const std::string index = Index();
  ASSERT_EQ(userdata::BlockRecordCount(index), 2u);
  // The id is carried over by position: the new first record takes it although its title and code
  // differ from the old one. The second has no predecessor and stays without an id.
  EXPECT_EQ(userdata::BlockRecordText(index, 0, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField), "1234567");
  EXPECT_EQ(userdata::BlockRecordCode(index, 1), "c2");
  EXPECT_EQ(userdata::BlockRecordText(index, 1, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField), "");
}

TEST_F(SelfStockStoreTest, CopyGroupAddsMissingLinesUnmarked) {
  ASSERT_EQ(svc_->SetOpt("SetAllZOZ", "src", "[[\"1\",\"600000\"],[\"31\",\"00700\"]]"), 0);
  ASSERT_EQ(svc_->SetOpt("SetAllZOZ", "dst", "[[\"31\",\"00700\"]]"), 0);
  const size_t marks = Marks().size();
  // The destination comes first, then the source. Only the missing 600000 is added, below the line
  // that was already there.
  EXPECT_EQ(svc_->SetOpt("CopyGroup", "dst", "src"), 0);
  EXPECT_EQ(File("dst.blk"), "31#00700\r\n1600000\r\n");
  EXPECT_EQ(Marks().size(), marks);
}

TEST_F(SelfStockStoreTest, OptionsAndGettersAnswerUnknownKeysWithOne) {
  EXPECT_EQ(svc_->SetOpt("NoSuchKey", 1), 1);
  EXPECT_EQ(svc_->GetOpt("NoSuchKey"), 1);
  EXPECT_EQ(svc_->GetOpt("IfSyncPending"), 0);
  char out[16] = {};
  // The store was built with a null owner, and this getter answers that with -1 instead of the 1
  // for unknown keys.
  EXPECT_EQ(svc_->GetOpt("SelfStockList", "zoz", out, 16), -1);  // no owner client
  // A built-in code has a fixed title even without an index, and an unknown code is returned as
  // its own title.
  EXPECT_EQ(CSelfStockDS::GetGroupTitle(&core_, "ZOZ"), Gbk("自选股"));
  EXPECT_EQ(CSelfStockDS::GetGroupTitle(&core_, "none"), "none");
}

}  // namespace
