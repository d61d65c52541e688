/*
 * Pins down the text and byte rules under the synchronisation: how a stock becomes a line, how
 * lists are searched and merged, how index records are cut and deduplicated, and which names may
 * become files. The functions work on strings in memory, apart from the file lookup, which needs a
 * real folder. Many cases sit right at a limit, where an off-by-one would show.
 */
#include "userdata/BlockIndex.h"
#include "userdata/FileNoCase.h"
#include "userdata/UserDataNames.h"
#include "userdata/ZozLines.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace userdata;

// Markets 0 and 1 are written straight before the code, others with a '#' between. Splitting
// reverses this: with a '#' the text is cut there, otherwise the first character is the market, so
// "1600000" gives 1 and 600000.
TEST(ZozLinesTest, LinesCarryTheMarketWithOrWithoutHash) {
  struct Case {
    int market;
    const char* code;
    const char* line;
  } cases[] = {{1, "600000", "1600000\r\n"},
               {0, "000001", "0000001\r\n"},
               {2, "00700", "2#00700\r\n"},
               {31, "00700", "31#00700\r\n"},
               {-1, "X", "-1#X\r\n"}};
  for (const Case& c : cases) EXPECT_EQ(BuildZozLine(c.market, c.code), c.line) << c.market;
  std::string market, code;
  SplitZozLine("31#00700", market, code);
  EXPECT_EQ(market + "|" + code, "31|00700");
  SplitZozLine("1600000", market, code);
  EXPECT_EQ(market + "|" + code, "1|600000");
  SplitZozLine("", market, code);
  EXPECT_EQ(market + "|" + code, "|");
}

TEST(ZozLinesTest, LinesMatchOnlyWhole) {
  const std::string text = "12#00700\r\n1600000\r\n";
  // The text does occur, one byte into "12#00700", but a match has to begin where a line begins.
  EXPECT_FALSE(ContainsLine(text, "2#00700\r\n"));
  EXPECT_TRUE(ContainsLine(text, "12#00700\r\n"));
  EXPECT_TRUE(ContainsLine(text, "1600000\r\n"));
  EXPECT_TRUE(ContainsLine("12#00700\r\n1600000", "1600000\r\n"));  // unended last line
  std::string edited = text;
  EXPECT_FALSE(RemoveLine(edited, "2#00700\r\n"));
  EXPECT_EQ(edited, text);
  edited = "12#00700\r\n2#00700\r\n";
  // The first hit at offset 1 must be passed over; the line to remove starts at offset 10.
  EXPECT_TRUE(RemoveLine(edited, "2#00700\r\n"));
  EXPECT_EQ(edited, "12#00700\r\n");
}

TEST(ZozLinesTest, MergeKeysOnWholeLinesLongerThanFourteenBytes) {
  // Two lines that agree in their first 16 bytes are still two stocks.
  std::string existing = "31#ABCDEFGHIJKLMN1\r\n";
  // The result tells whether the list changed. The known line is recognised and only the new one
  // is appended.
  EXPECT_TRUE(MergeLines("31#ABCDEFGHIJKLMN2\r\n31#ABCDEFGHIJKLMN1\r\n", existing, false));
  EXPECT_EQ(existing, "31#ABCDEFGHIJKLMN1\r\n31#ABCDEFGHIJKLMN2\r\n");
  EXPECT_FALSE(MergeLines("31#ABCDEFGHIJKLMN2", existing, false));
  // The same lines in another order differ only when the whole texts are compared.
  std::string ordered = "1600000\r\n2#00700\r\n";
  EXPECT_FALSE(MergeLines("2#00700\r\n1600000\r\n", ordered, false));
  // The third argument asks for the whole texts to be compared; the result is then true although
  // no line is added.
  EXPECT_TRUE(MergeLines("2#00700\r\n1600000\r\n", ordered, true));
  EXPECT_EQ(ordered, "1600000\r\n2#00700\r\n");
  // An empty list takes the lines, yet reports no change, as the sync expects.
  std::string empty;
  EXPECT_FALSE(MergeLines("1600000\r\n", empty, true));
  EXPECT_EQ(empty, "1600000\r\n");
  // Bytes after a NUL are not part of the list.
  std::string padded("1600000\r\n\0\0junk", 15);
  MergeLines(std::string_view("2#00700\r\n\0junk\r\n", 15), padded, false);
  EXPECT_EQ(padded, "1600000\r\n2#00700\r\n");
}

TEST(BlockIndexTest, RecordsAreBoundedAndDeduplicated) {
  std::string index = MakeBlockRecord("A", "ka") + MakeBlockRecord("B", "kb") + MakeBlockRecord("C", "ka");
  ASSERT_EQ(index.size(), 360u);
  // Three records of 120 bytes. "C" repeats the code of "A", so the first holder stays and "B"
  // remains at position 1.
  EXPECT_TRUE(DedupBlockRecords(index));
  ASSERT_EQ(BlockRecordCount(index), 2u);
  EXPECT_EQ(BlockRecordTitle(index, 1), "B");
  // Codes that differ in case are two records here (exact comparison).
  std::string cased = MakeBlockRecord("A", "ka") + MakeBlockRecord("B", "KA");
  EXPECT_FALSE(DedupBlockRecords(cased));
  // One byte short of a record, so there is nothing to keep and the index is emptied.
  std::string shortIndex(119, 'x');
  EXPECT_TRUE(DedupBlockRecords(shortIndex));
  EXPECT_TRUE(shortIndex.empty());
  // A trailing partial record stays while nothing is dropped, and goes with a dropped record.
  const std::string partialBytes = MakeBlockRecord("A", "ka") + MakeBlockRecord("B", "kb") + "tail";
  std::string partial = partialBytes;
  EXPECT_FALSE(DedupBlockRecords(partial));
  EXPECT_EQ(partial, partialBytes);
  std::string partialTwice = MakeBlockRecord("A", "ka") + MakeBlockRecord("B", "ka") + "tail";
  EXPECT_TRUE(DedupBlockRecords(partialTwice));
  EXPECT_EQ(partialTwice, MakeBlockRecord("A", "ka"));
  // A field without its NUL ends at the field; a long text is cut to 49 bytes.
  std::string full(120, 'z');
  EXPECT_EQ(BlockRecordTitle(full, 0), std::string(50, 'z'));
  // One byte of the 50-byte field is kept for the closing NUL.
  SetBlockRecordText(full, 0, kBlockCodeOffset, kBlockTextField, std::string(80, 'c'));
  EXPECT_EQ(BlockRecordCode(full, 0), std::string(49, 'c'));
  // A position past the last record reads as empty text.
  EXPECT_EQ(BlockRecordTitle(full, 3), "");
}

// A code has at most 49 bytes, as many as the text field of an index record can hold, and no dot.
// A file name may be longer and contain a dot, but no separator, wildcard or NUL.
TEST(UserDataNamesTest, OnlyPlainCodesAndNamesBecomePaths) {
  struct Case {
    std::string name;
    bool code;
    bool file;
  } cases[] = {{"zoz", true, true},
               {"JY_WDCC", true, true},
               {"KJ09", true, true},
               {"", false, false},
               {std::string(49, 'a'), true, true},
               {std::string(50, 'a'), false, true},
               {"../x", false, false},
               {"a/b", false, false},
               {"a\\b", false, false},
               {"..", false, false},
               {"a*", false, false},
               {"a?", false, false},
               {std::string("a\0b", 3), false, false},
               {"PriGS.dat", false, true},
               {"zoz.blk", false, true},
               {"#", false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidGroupCode(c.name), c.code) << c.name;
    EXPECT_EQ(IsSafeFileName(c.name), c.file) << c.name;
  }
  // The suffix depends on the kind of name, and JY_WDCC gets none.
  EXPECT_EQ(MakeStatusKey("zoz"), "zoz_1");
  EXPECT_EQ(MakeStatusKey("blockset.cfg"), "blockset.cfg_2");
  EXPECT_EQ(MakeStatusKey("KJ"), "KJ_3");
  EXPECT_EQ(MakeStatusKey("JY_WDCC"), "JY_WDCC");
  EXPECT_TRUE(IsReservedGroup("ZJLL"));
  EXPECT_TRUE(IsReservedGroup("jy_wdcc"));
  EXPECT_FALSE(IsShortGroup("JY_WDCC"));
}

TEST(FileNoCaseTest, FindsAnySpellingAndPrefersTheExactOne) {
  platform::test::TempDir dir("nocase");
  const std::string root = dir.path().string() + "/";
  EXPECT_EQ(FindFileNoCase(root, "abc.blk"), "");
  dir.write("ABC.blk", "1");
  EXPECT_EQ(FindFileNoCase(root, "Abc.blk"), "ABC.blk");
  // Both spellings must exist side by side, so this test needs a file system that distinguishes
  // case.
  dir.write("Abc.blk", "2");
  EXPECT_EQ(FindFileNoCase(root, "Abc.blk"), "Abc.blk");
  EXPECT_EQ(ListFilesNoCase(root, "abc.BLK"), (std::vector<std::string>{"ABC.blk", "Abc.blk"}));
  // A missing folder counts as nothing found, not as an error.
  EXPECT_EQ(FindFileNoCase(root + "missing/", "abc.blk"), "");
}

}  // namespace
