/*
 * Checks how upload data is built: first the line helpers that compare, split and merge lists,
 * then whole upload tasks for indicators, stock blocks and the group list. A task reads its
 * content or user file, applies size limits, and sends the data plain as StorageType 1 or packed
 * as StorageType 4. Incremental uploads compare the current file with the copy under LastSync and
 * send only the difference. SetTaskInfo does this work, so nearly everything is visible without
 * running the task.
 */
#include "appcore/ZipBase64.h"
#include "clib/ClibTextCodec.h"
#include "userdata/CloudSyncLines.h"
#include "userdata/tests/CloudTaskFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace userdatatest;
using Lines = std::vector<std::string>;

TEST(CloudSyncLinesTest, DifferenceOfTwoLists) {
  // Lines added at one end or removed are listed one by one. An insertion in the middle or a
  // changed order sets bOrderChanged and leaves both lists empty. Blank lines don't count, and
  // additions to an empty list aren't front additions.
  struct Case {
    Lines last, current;
    Lines added, removed;
    bool front, orderChanged;
  } cases[] = {
      {{"A", "B", "D"}, {"A", "D"}, {}, {"B"}, false, false},
      {{"A", "B"}, {"X", "A", "B"}, {"X"}, {}, true, false},
      {{"A", "B"}, {"A", "B", "C"}, {"C"}, {}, false, false},
      {{"A", "B", "D"}, {"A", "X", "B", "D"}, {}, {}, false, true},
      {{"A", "B", "C"}, {"C", "A", "B"}, {}, {}, true, true},
      {{"A", "B", "C"}, {"B", "A", "C"}, {}, {}, true, true},
      {{}, {"A", "B"}, {"A", "B"}, {}, false, false},
      {{"A", "", "B"}, {"A", "B", ""}, {}, {}, false, false},
      {{"A", "B"}, {}, {}, {"A", "B"}, false, false},
  };
  for (const Case& c : cases) {
    const userdata::SyncLinesDiff diff = userdata::CompareSyncLines(c.last, c.current);
    const std::string label = userdata::JoinSyncLines(c.last, ",") + " -> " + userdata::JoinSyncLines(c.current, ",");
    EXPECT_EQ(diff.added, c.added) << label;
    EXPECT_EQ(diff.removed, c.removed) << label;
    EXPECT_EQ(diff.bFrontAdded, c.front) << label;
    EXPECT_EQ(diff.bOrderChanged, c.orderChanged) << label;
  }
}

TEST(CloudSyncLinesTest, SplitTrimsAndCuts) {
  EXPECT_EQ(userdata::SplitSyncLines(""), Lines{});
  // Leading blanks are trimmed, and the final line end yields one more, empty line. Empty input
  // yields no lines at all.
  EXPECT_EQ(userdata::SplitSyncLines("A\r\n \tB\r\n"), (Lines{"A", "B", ""}));
  // A line is cut to 4095 characters, so anything beyond that is lost to comparisons.
  EXPECT_EQ(userdata::SplitSyncLines(std::string(5000, 'x'))[0].size(), 4095u);
}

TEST(CloudSyncLinesTest, MergeAppendsMissingLinesOfAnyLength) {
  // The lines of text missing from bytes are appended to it in place, each once. Without a final
  // line end in bytes the first new line joins the last old one, as "A" and "B" become "AB".
  // Anything after a zero byte is dropped, and extra carriage returns don't make a line different.
  struct Case {
    std::string text, bytes, merged;
    bool appended;
  } cases[] = {
      {"1600000\r\n0000001\r\n", "1600000\r\n", "1600000\r\n0000001\r\n", true},
      {"1600000\r\n", "1600000\r\n", "1600000\r\n", false},
      // Lines longer than the old 14-byte keys are merged like any other.
      {"LONGLINE_1234567890\r\nLONGLINE_1234567899", "LONGLINE_1234567890\r\n",
       "LONGLINE_1234567890\r\nLONGLINE_1234567899\r\n", true},
      {"A\r\nA\r\n", "", "A\r\n", true},
      {"B", "A", "AB\r\n", true},
      {"B\r\n", std::string("A\r\n") + '\0' + "junk", "A\r\nB\r\n", true},
      {"A\r\n", "A\r\r\n", "A\r\r\n", false},
  };
  for (const Case& c : cases) {
    // The merge changes its second argument, so it works on a copy and the table stays as written.
    std::string bytes = c.bytes;
    EXPECT_EQ(userdata::MergeBlockLines(c.text, bytes), c.appended) << c.text;
    EXPECT_EQ(bytes, c.merged) << c.text;
  }
}

class CloudBuilderTest : public CloudTaskTest {
 protected:
  // The data sits two levels down, in Data within Content, so the task's info is turned into JSON
  // text and unpacked step by step.
  std::string Data(const CCloudSyncTask& task) {
    return JsonField(JsonField(CJsonVariant::ToText(task.DataInfo()).GetString(), "Content"), "Data");
  }
  std::string ContentField(const CCloudSyncTask& task, const char* key) {
    return JsonField(TaskParam(task, "Content"), key);
  }
};

TEST_F(CloudBuilderTest, IndicatorWithoutTitleIsNamedByCodeAndSet) {
  const std::string tmp = core_.appInfo.GetTmpPath();
  auto task = Task();
  const std::string param =
      R"({"DataType":0,"Content":{"acCode":"MA","nSet":2,"lpszHelp":"help","nType":3,"nDrawMode":1}})";
  ASSERT_EQ(task->SetTaskInfo(param, 0, false), 0);
  // Without a Title the name comes from acCode and nSet: MA and 2 give MA_2, which then shapes the
  // file name and the status key MA_2_0.
  EXPECT_EQ(task->Title(), "MA_2");
  EXPECT_EQ(TaskParam(*task, "FileName"), "ZBSJXXXXXXMA_2.blk");
  EXPECT_EQ(ContentField(*task, "FileName"), "ZBSJXXXXXXMA_2.blk");
  // These values are lifted out of the content: lpszHelp, nType and nDrawMode.
  EXPECT_EQ(TaskParam(*task, "Explain"), "help");
  EXPECT_EQ(TaskParam(*task, "DetailType"), "3");
  EXPECT_EQ(TaskParam(*task, "UseRange"), "1");
  EXPECT_EQ(TaskParam(*task, "StorageType"), "1");
  EXPECT_EQ(JsonField(ContentField(*task, "Data"), "acCode"), "MA");
  // The content is also written to the temporary folder, under the name that the request and the
  // status carry.
  EXPECT_EQ(JsonField(cfgtest::ReadFile(tmp + "ZBSJXXXXXXMA_2.blk"), "nSet"), "2");
  EXPECT_EQ(StatusInt("MA_2_0", "Change"), 1);
  EXPECT_EQ(Status("MA_2_0", "file"), "ZBSJXXXXXXMA_2.blk");

  // With neither a title nor an acCode there is nothing to name the item by. The next call has a
  // title, but its content is a string that doesn't parse.
  EXPECT_EQ(Task()->SetTaskInfo(R"({"DataType":0,"Content":{"nSet":2}})", 0, false), 1);
  EXPECT_EQ(Task()->SetTaskInfo(R"({"DataType":0,"Title":"X","Content":"{broken"})", 0, false), 1);
  // A title that would leave the temporary folder names no file.
  EXPECT_EQ(Task()->SetTaskInfo(R"({"DataType":0,"Title":"../x","Content":{"acCode":"A"}})", 0, false), 1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tmp).parent_path() / "ZBSJXXXXXX..")) << tmp;
}

TEST_F(CloudBuilderTest, IndicatorParametersPackFrom6145Bytes) {
  const std::string head = R"({"DataType":0,"Title":"T","Content":{"acCode":"T","f":")";
  const std::string tail = R"("}})";
  for (const size_t size : {size_t{6144}, size_t{6145}}) {
    std::string param = head;
    // The padding brings the whole parameter text to the exact size, because the limit counts all
    // of it and not only the content.
    param.append(size - head.size() - tail.size(), 'a').append(tail);
    ASSERT_EQ(param.size(), size);
    auto task = Task();
    ASSERT_EQ(task->SetTaskInfo(param, 0, false), 0) << size;
    // At 6144 bytes the content is still sent as plain JSON. One byte more and it has to be
    // unpacked before it can be read.
    if (size == 6144) {
      EXPECT_EQ(TaskParam(*task, "StorageType"), "1");
      EXPECT_EQ(JsonField(ContentField(*task, "Data"), "acCode"), "T");
    } else {
      EXPECT_EQ(TaskParam(*task, "StorageType"), "4");
      EXPECT_EQ(ContentField(*task, "StorageType"), "4");
      EXPECT_EQ(JsonField(ZipBase64Decode(ContentField(*task, "Data").c_str()), "acCode"), "T");
    }
  }
}

TEST_F(CloudBuilderTest, IndicatorTooLargeEvenPackedIsRefusedAndShown) {
  svc_->SetOpt("AutoSyncPriData", 1);
  std::string noise;
  // A fixed seed makes the text the same on each run. Random letters carry about 4.7 bits, so 9000
  // of them pack to some 5300 bytes and, with Base64, to about 7000 characters, still more than
  // 6144. A repeated letter would shrink to almost nothing.
  unsigned seed = 7;
  for (int i = 0; i < 9000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>('a' + (seed >> 16) % 26);
  }
  const std::string param = R"({"DataType":0,"Title":"BIG","Content":{"acCode":"BIG","f":")" + noise + R"("}})";
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 1);
  // The refused item is flagged as too large and also counted as synced, so it isn't left waiting.
  EXPECT_EQ(StatusInt("BIG_0", "ExceedMax"), 1);
  EXPECT_EQ(StatusInt("BIG_0", "Sync"), 1);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), std::make_pair(101, Gbk("指标[BIG]传输失败, 数据太大,请修改重试")));
}

TEST_F(CloudBuilderTest, BlockFilesPackFrom1024Bytes) {
  for (const size_t size : {size_t{1023}, size_t{1024}}) {
    std::string bytes;
    while (bytes.size() + 16 <= size) bytes += "600000\r\n";
    // The last line fills up to the exact size. For 1023 it has 13 digits after 1008 bytes, for
    // 1024 it has 6 digits after 1016 bytes.
    bytes += std::string(size - bytes.size() - 2, '1') + "\r\n";
    WriteUser("grp.blk", bytes);
    auto task = Task();
    ASSERT_EQ(task->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk"})", 0, false), 0);
    // Block files are packed from 1024 bytes on, well before the 6145 that applies to indicators.
    EXPECT_EQ(TaskParam(*task, "StorageType"), size == 1023 ? "1" : "4") << size;
    const std::string data = Data(*task);
    EXPECT_EQ(size == 1023 ? data : ZipBase64Decode(data.c_str()), ReadUser("grp.blk")) << size;
    EXPECT_EQ(TaskParam(*task, "PrivateFlag"), "1");
    EXPECT_EQ(ContentField(*task, "FileName"), "grp.blk");
  }
}

TEST_F(CloudBuilderTest, EmptyBlockIsRefusedUnlessAllowed) {
  WriteUser("zoz.blk", "");
  const std::string param = R"({"DataType":1,"Title":"zoz","FileName":"zoz.blk"})";
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 1);
  EXPECT_EQ(StatusInt("zoz_1", "Sync"), 1);
  // The group list is held to the same rule, and this test has written none.
  EXPECT_EQ(Task()->SetTaskInfo(R"({"DataType":2,"Title":"blockset.cfg"})", 0, false), 1);

  int allow = 1;
  // After this call with allow at 1, the empty file refused above is accepted and sent with empty
  // data.
  svc_->GetOpt("AllowUpEmpty", allow);
  auto task = Task();
  ASSERT_EQ(task->SetTaskInfo(param, 0, false), 0);
  EXPECT_EQ(Data(*task), "");
}

TEST_F(CloudBuilderTest, BlockNamesOutsideTheUserFolderAreRefused) {
  WriteUser("grp.blk", "600000\r\n");
  // Covers a parent folder, an absolute path, a backslash, a wildcard and no name. The four
  // backslashes become two in the JSON text and one in the parsed name.
  for (const char* name : {"../grp.blk", "/etc/passwd", "a\\\\b.blk", "*.blk", ""}) {
    const std::string param = std::string(R"({"DataType":3,"Title":"grp","FileName":")") + name + "\"}";
    EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 1) << name;
  }
  // This name is a plain file name, but the code is reserved and its block is refused as well.
  EXPECT_EQ(Task()->SetTaskInfo(R"({"DataType":3,"Title":"JY_WDCC","FileName":"JY_WDCC.blk"})", 0, false), 1);
}

TEST_F(CloudBuilderTest, GroupListIsPackedBase64OfTheRecords) {
  const std::string list = GroupList({{Gbk("我的"), "grp"}, {"B", "b2"}});
  WriteUser("blockset.cfg", list);
  auto task = Task();
  ASSERT_EQ(task->SetTaskInfo(R"({"DataType":2,"Title":"x"})", 0, false), 0);
  // The given title "x" is replaced, so the list has a single status key whatever the caller
  // passes.
  EXPECT_EQ(task->Title(), "blockset.cfg");
  EXPECT_EQ(task->SyncKey(), "blockset.cfg_2");
  EXPECT_EQ(TaskParam(*task, "StorageType"), "4");
  EXPECT_EQ(TaskParam(*task, "Explain"), Gbk("板块分组信息"));
  // Two layers have to come off: unpacking gives Base64 text, and decoding that gives the record
  // bytes.
  const std::string base64 = ZipBase64Decode(Data(*task).c_str());
  std::vector<BYTE> raw(base64.size(), 0);
  const int n = clibBase64Decode(base64.c_str(), raw.data(), static_cast<int>(raw.size()));
  // Records contain zero bytes, so the string is built from the decoded length n and not up to the
  // first zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()), static_cast<size_t>(n)), list);
}

TEST_F(CloudBuilderTest, IncrementalBlockSendsTheDifference) {
  // A removal or an addition at one end goes into del or add. An insertion in the middle sends the
  // complete new list in sort, and CallUpAllData does the same even where a single addition would
  // do.
  struct Case {
    std::string last, current;
    bool callUpAll;
    std::string sort, add, del, front;
  } cases[] = {
      {"A\r\nB\r\nD\r\n", "A\r\nD\r\n", false, "", "", "B", "false"},
      {"A\r\nB\r\n", "X\r\nA\r\nB\r\n", false, "", "X", "", "true"},
      {"A\r\nB\r\nD\r\n", "A\r\nX\r\nB\r\nD\r\n", false, "A\r\nX\r\nB\r\nD\r\n", "", "", "false"},
      {"A\r\n", "A\r\nB\r\n", true, "A\r\nB\r\n", "", "", "false"},
  };
  for (const Case& c : cases) {
    WriteUser("LastSync/grp.blk", c.last);
    WriteUser("grp.blk", c.current);
    auto task = Task();
    const std::string param = std::string(R"({"DataType":3,"Title":"grp","FileName":"grp.blk",)") +
        R"("UseIncrementalSync":true,"CallUpAllData":)" + (c.callUpAll ? "true" : "false") + "}";
    ASSERT_EQ(task->SetTaskInfo(param, 0, false), 0);
    const std::string diff = Data(*task);
    EXPECT_EQ(JsonField(diff, "sort"), c.sort) << c.current;
    EXPECT_EQ(JsonField(diff, "add"), c.add) << c.current;
    EXPECT_EQ(JsonField(diff, "del"), c.del) << c.current;
    EXPECT_EQ(TaskParam(*task, "frontAdd"), c.front) << c.current;
  }
  // Nothing on either side: the whole (empty) list is sent.
  std::filesystem::remove(core_.UserRoot() + "LastSync/grp.blk");
  WriteUser("grp.blk", "");
  auto task = Task();
  ASSERT_EQ(
      task->SetTaskInfo(R"({"DataType":3,"Title":"grp","FileName":"grp.blk","UseIncrementalSync":true})", 0, false), 0);
  EXPECT_EQ(TaskParam(*task, "CallUpAllData"), "1");
}

TEST_F(CloudBuilderTest, IncrementalDifferencePacksAbove1024AndRefusesAbove6144) {
  svc_->SetOpt("AutoSyncPriData", 1);
  std::string lines;
  unsigned seed = 3;
  // Lines of 8 bytes end at 138 lines or 1104 bytes, just enough to be packed.
  while (lines.size() < 1100) {
    seed = seed * 1103515245u + 12345u;
    lines += std::to_string(100000 + (seed >> 8) % 900000) + "\r\n";
  }
  WriteUser("grp.blk", lines);
  auto task = Task();
  const std::string param = R"({"DataType":3,"Title":"grp","FileName":"grp.blk","UseIncrementalSync":true})";
  ASSERT_EQ(task->SetTaskInfo(param, 0, false), 0);
  EXPECT_EQ(TaskParam(*task, "StorageType"), "4");
  // There is no LastSync copy, so all lines count as added. They are joined without the final line
  // end, which explains the 2.
  EXPECT_EQ(JsonField(ZipBase64Decode(Data(*task).c_str()), "add").size() + 2, lines.size());

  std::string noise;
  // About 20000 bytes of random digits stay above 6144 characters even when packed, so this upload
  // is refused.
  while (noise.size() < 20000) {
    seed = seed * 1103515245u + 12345u;
    noise += std::to_string(seed) + "\r\n";
  }
  WriteUser("grp.blk", noise);
  EXPECT_EQ(Task()->SetTaskInfo(param, 0, false), 1);
  EXPECT_EQ(StatusInt("grp_3", "ExceedMax"), 1);
}

TEST_F(CloudBuilderTest, IncrementalGroupListSendsItemsAndDeletesRemovedGroups) {
  std::string last = GroupList({{"A", "ga"}, {"B", "gb"}});
  std::string current = GroupList({{"A", "ga"}, {"C", "gc"}});
  // Both records of ga carry the same id, so the group counts as unchanged and appears in neither
  // list.
  userdata::SetBlockRecordText(last, 0, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField, "77");
  userdata::SetBlockRecordText(current, 0, userdata::kBlockDataIDOffset, userdata::kBlockDataIDField, "77");
  WriteUser("LastSync/blockset.cfg", last);
  WriteUser("blockset.cfg", current);
  // The record of gb has no id of its own, so the delete request below can get 55 only from this
  // status.
  SetStatus("gb_3", "DataID", "55");
  auto task = Task();
  ASSERT_EQ(task->SetTaskInfo(R"({"DataType":2,"Title":"blockset.cfg","UseIncrementalSync":true})", 0, false), 0);
  const std::string diff = Data(*task);
  // Each item is code, title and id, with an empty id for a group that has none yet.
  EXPECT_EQ(JsonField(diff, "add"), R"([["gc","C",""]])");
  EXPECT_EQ(JsonField(diff, "del"), R"([["gb","B",""]])");
  EXPECT_EQ(JsonField(diff, "sort"), "");
  // The removed group's block data is deleted from the cloud with the id its status keeps.
  ASSERT_GE(Sent(), 1u);
  // This request went out during SetTaskInfo, before the upload itself was run.
  EXPECT_EQ(Last()->name, "SHARE:deleteclouddata");
  EXPECT_EQ(IXField(Last(), "DataID"), "55");

  auto whole = Task();
  ASSERT_EQ(whole->SetTaskInfo(R"({"DataType":2,"UseIncrementalSync":true,"CallUpAllData":1})", 0, false), 0);
  // A full upload puts all current groups into sort, in file order and with their ids. The removed
  // gb is simply absent.
  EXPECT_EQ(JsonField(Data(*whole), "sort"), R"([["ga","A","77"],["gc","C",""]])");
}

}  // namespace
