/*
 * Checks how a result set joins the text of answer pages into one table and serves its rows
 * through a cursor. The fixture registers a small dictionary, its helper writes a page as text and
 * parses it, and the tests hand the parsed pages to MergeAnswer after a Reset that names the
 * function. What comes back is checked three ways: by row counts and paging state, by typed reads
 * at the cursor, and by comparing the merged bytes. Reset has to come before the first merge,
 * since it sets the function whose answers the set accepts.
 */
#include "tcapi/CTcResultSet.h"

#include "ix/CIXDict.h"
#include "tcapi/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Function number given to Reset. Its request struct is registered under this number and its
// answer struct under the number plus one, so a page of struct 1001 belongs to a set reset for
// 1000.
constexpr WORD kFunc = 1000;

// An answer page read as the dictionary's answer struct, with the text it reads.
struct Page {
  // The argument is moved into the member first, and the parse then reads the member's bytes,
  // which live as long as the page. A null dictionary is let through: the outcome lands in ok, and
  // the caller decides whether that matters.
  Page(CIXDict* pDict, WORD wStructID, std::string strText) : text(std::move(strText)), ix(pDict, nullptr) {
    ok = ix.CreateStructToNodeRead(wStructID, reinterpret_cast<const BYTE*>(text.data()),
                                   static_cast<DWORD>(text.size()));
  }
  // Declared before ix, so it is built first and destroyed last; the bytes handed to the parser
  // outlast the parser object.
  std::string text;
  CIXCommon ix;
  bool ok = false;
};

// Dictionary shared by the tests: three left-aligned string columns, 20, 21 and 22. Numbers also
// travel as text, so the typed getters have to convert them on reading.
class ResultSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<IXFieldInfo> fields;
    for (WORD id : {20, 21, 22}) {
      IXFieldInfo info = {};
      info.m_wFieldID = id;
      info.m_cType = QOR_DT_STRING;
      info.m_cAlign = QOR_DISP_LEFT;
      // Widths become 10, 11 and 12, different per column, so a lookup that returns the wrong
      // column shows up.
      info.m_wWidth = static_cast<WORD>(id - 10);
      IXSetFieldDesc(info, "F" + std::to_string(id));
      fields.push_back(info);
    }
    ASSERT_TRUE(dict.RegisterFieldInfos(fields.data(), static_cast<int>(fields.size()), false));
    const WORD request[] = {20};
    ASSERT_TRUE(dict.RegisterStruct(kFunc, request, 1, false));
    const WORD answer[] = {20, 21, 22};
    ASSERT_TRUE(dict.RegisterStruct(kFunc + 1, answer, 3, false));
    ASSERT_TRUE(dict.RegisterStruct(kFunc + 3, answer, 3, false));  // another function's answer
  }

  // A page with its return line (code, message, total, no cookies, next page id) and rows.
  std::unique_ptr<Page> MakePage(int nCode, int nTotal, const std::string& strNext,
                                 const std::vector<std::string>& rows, WORD wStructID = kFunc + 1) {
    // For code 0, total 5 and no next id this gives "0|msg0|5|||" and a line end. The code is
    // repeated in the message, so a test can tell which page an error text came from.
    std::string text = std::to_string(nCode) + "|msg" + std::to_string(nCode) + "|" + std::to_string(nTotal) + "||" +
        strNext + "|\r\n";
    for (const std::string& row : rows) text += row + "\r\n";
    auto page = std::make_unique<Page>(&dict, wStructID, text);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. On
    // failure the page text is printed.
    EXPECT_TRUE(page->ok) << text;
    return page;
  }

  // Collects column 20 of the rows the cursor can reach, in order. It rewinds first and runs until
  // MoveNext fails, so the caller's cursor position is lost; use MoveTo before reading a row
  // afterwards.
  std::vector<std::string> Codes(CTcResultSet& set) {
    std::vector<std::string> codes;
    set.Rewind();
    char text[32];
    while (set.MoveNext()) codes.push_back(set.GetString(20, text, sizeof(text), false));
    return codes;
  }

  CIXDict dict;
};

TEST_F(ResultSetTest, ConstructionAndResetStartEmpty) {
  CTcResultSet set;
  EXPECT_EQ(set.GetUsedLength(), 1u);
  EXPECT_EQ(set.GetAllocLength(), 65536u);
  EXPECT_EQ(set.GetCursor(), -1);
  EXPECT_EQ(set.GetTag(), 255);
  EXPECT_EQ(set.GetRowNum(), 0);
  EXPECT_FALSE(set.MoveNext());

  CTcParameterSet params;
  ASSERT_TRUE(params.SetLong(1226, 1));
  set.Reset(18, 3, kFunc, &params);
  // Reset leaves an empty first line: carriage return, line feed and a terminating zero that
  // counts towards the used length. That makes 3, against the 1 of a newly built set.
  EXPECT_EQ(set.GetUsedLength(), 3u);
  EXPECT_EQ(std::string(set.GetContent(nullptr), 3), std::string("\r\n\0", 3));
  EXPECT_EQ(set.GetRowNum(), 0);
  EXPECT_EQ(set.GetCallKind(), 18);
  EXPECT_EQ(set.GetTag(), 3);
  EXPECT_EQ(set.GetParameterSet().GetLong(1226, 0), 1);
  // A null parameter set must drop the item stored by the previous Reset, not keep it.
  set.Reset(18, 3, kFunc, nullptr);
  EXPECT_EQ(set.GetParameterSet().GetFirstItem(), nullptr);
}

TEST_F(ResultSetTest, PagesMergeIntoOneTableReadThroughTheCursor) {
  // The values 2.5, 1e2 and 0.125 below must be read with a point as the decimal mark while this
  // object is in scope.
  CommaLocale comma;
  CTcResultSet set;
  set.Reset(18, 0, kFunc, nullptr);
  auto first = MakePage(0, 5, "", {"A|2.5|-7|", "B|1e2|300|"});
  auto second = MakePage(0, 5, "", {"C|0.125|65537|"});
  // Starts at a value no merge reports, so a count left unwritten would be noticed.
  int nRows = -1;
  ASSERT_TRUE(set.MergeAnswer(&first->ix, true, &nRows));
  EXPECT_EQ(nRows, 2);
  EXPECT_TRUE(set.HasMorePages());
  char text[32];
  // The page named no successor, so the position is the number of rows merged so far.
  EXPECT_STREQ(set.GetPagePosition(text, sizeof(text)), "2");
  ASSERT_TRUE(set.MergeAnswer(&second->ix, false, &nRows));
  EXPECT_EQ(nRows, 1);
  EXPECT_EQ(set.GetMergedRows(), 3);
  EXPECT_EQ(set.GetTotalRows(), 5);
  EXPECT_EQ(set.GetRowNum(), 5);  // the total promises more than arrived
  EXPECT_EQ(set.GetReturnNo(), 0);
  EXPECT_STREQ(set.GetErrmsg(text, sizeof(text)), "msg0");
  EXPECT_EQ(Codes(set), (std::vector<std::string>{"A", "B", "C"}));  // no rows past the merged ones

  ASSERT_TRUE(set.MoveTo(0));
  EXPECT_DOUBLE_EQ(set.GetDouble(21), 2.5);
  EXPECT_FLOAT_EQ(set.GetFloat(21), 2.5f);
  EXPECT_EQ(set.GetLong(22), -7);
  EXPECT_EQ(set.GetChar(22), -7);
  // The unsigned getter keeps the 32-bit pattern of the negative value: 2^32 - 7 is 0xFFFFFFF9.
  EXPECT_EQ(set.GetDword(22), 0xFFFFFFF9u);
  ASSERT_TRUE(set.MoveTo(1));
  EXPECT_DOUBLE_EQ(set.GetDouble(21), 100.0);
  // Narrow getters keep the low bits instead of clamping: 300 - 256 leaves 44.
  EXPECT_EQ(set.GetByte(22), 300 & 0xFF);
  ASSERT_TRUE(set.MoveTo(2));
  // 65537 is 0x10001, so its low 16 bits are 1, while GetLong below still sees the whole value.
  EXPECT_EQ(set.GetShort(22), 1);
  EXPECT_EQ(set.GetWord(22), 1);
  EXPECT_EQ(set.GetLong(22), 65537);
  BYTE cFlag = 9;
  // The return value tells whether the column could be read; the flag itself goes to the output,
  // where any nonzero number such as 65537 becomes 1.
  EXPECT_TRUE(set.GetBool(22, &cFlag));
  EXPECT_EQ(cFlag, 1);
  EXPECT_FALSE(set.HasItem(99));
  EXPECT_EQ(set.GetString(99, text, sizeof(text), false), nullptr);
  EXPECT_FALSE(set.GetBool(99, &cFlag));
  // The cursor is bounded by the 3 merged rows, not by the 5 that GetRowNum reports, so index 3 is
  // refused.
  EXPECT_FALSE(set.MoveTo(3));

  set.Rewind();  // outside a row every read is empty
  EXPECT_FALSE(set.HasItem(20));
  EXPECT_EQ(set.GetString(20, text, sizeof(text), false), nullptr);
  EXPECT_EQ(set.GetLong(22), 0);
  EXPECT_DOUBLE_EQ(set.GetDouble(21), 0.0);
  EXPECT_FALSE(set.GetBool(22, &cFlag));
}

TEST_F(ResultSetTest, FieldInfoOfMissingColumnsHasFixedDefaults) {
  CTcResultSet set;
  set.Reset(18, 0, kFunc, nullptr);
  auto page = MakePage(0, 1, "", {"A|1|2|"});
  ASSERT_TRUE(set.MergeAnswer(&page->ix, true, nullptr));
  EXPECT_EQ(set.GetFieldNum(), 3);
  WORD wID = 0, wWidth = 0;
  BYTE cType = 0, cDisplay = 0, cHidden = 9;
  char name[8] = "x";
  // The first argument is a zero-based column position, not a field id: position 1 is field 21,
  // with width 11.
  ASSERT_TRUE(set.GetFieldInfo(1, &wID, &cType, &cDisplay, &wWidth, &cHidden, name, sizeof(name)));
  EXPECT_EQ(wID, 21);
  EXPECT_EQ(wWidth, 11);
  EXPECT_STREQ(name, "F21");
  EXPECT_NE(set.GetFieldInfoRecord(1), nullptr);
  // Position 7 lies beyond the three columns. The call fails yet still writes its outputs,
  // replacing the values left by the successful call above.
  EXPECT_FALSE(set.GetFieldInfo(7, &wID, &cType, &cDisplay, &wWidth, &cHidden, name, sizeof(name)));
  EXPECT_EQ(wID, 0);
  EXPECT_EQ(cType, 10);
  EXPECT_EQ(cDisplay, 2);
  EXPECT_EQ(wWidth, 0);
  EXPECT_EQ(cHidden, 1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(set.GetFieldInfoRecord(7), nullptr);
}

TEST_F(ResultSetTest, PagingStateDecidesTheNextRequest) {
  struct Case {
    const char* name;
    bool bNoPaging;
    int nTotal;
    int nRows;  // rows on the one merged page
    const char* pszNext;
    bool bMore;
    const char* pszPosition;
  };
  // With an empty next id, rows are compared with the total: 4 of 10 means more, 2 of 2 means
  // done. An id starting with P takes over: P7 is passed on as the position, while P alone ends
  // the paging even at 2 of 10. X9 lacks the P, so the row count decides and becomes the position.
  // Switching paging off overrides all of this.
  const Case cases[] = {
      {"rows below the total", false, 10, 4, "", true, "4"},   {"all rows", false, 2, 2, "", false, "2"},
      {"id P alone", false, 10, 2, "P", false, "P"},           {"id P7", false, 10, 2, "P7", true, "P7"},
      {"other ids count rows", false, 10, 2, "X9", true, "2"}, {"no paging", true, 10, 2, "P7", false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTcResultSet set;
    set.Reset(18, 0, kFunc, nullptr);
    set.SetNoPaging(c.bNoPaging);
    char text[16];
    // Before the first page the position is a bare P, which asks for the start, or 0 when paging
    // is off.
    EXPECT_STREQ(set.GetPagePosition(text, sizeof(text)), c.bNoPaging ? "0" : "P");
    std::vector<std::string> rows;
    rows.reserve(static_cast<size_t>(c.nRows));
    for (int i = 0; i < c.nRows; ++i) rows.push_back("R" + std::to_string(i) + "|1|1|");
    auto page = MakePage(0, c.nTotal, c.pszNext, rows);
    ASSERT_TRUE(set.MergeAnswer(&page->ix, true, nullptr));
    EXPECT_EQ(set.HasMorePages(), c.bMore);
    EXPECT_STREQ(set.GetPagePosition(text, sizeof(text)), c.pszPosition);
    // With paging, the larger of merged rows and promised total counts: 4 and 10 give 10. Without
    // it the total is ignored, so 2 and 10 give 2.
    EXPECT_EQ(set.GetRowNum(), c.bNoPaging ? c.nRows : std::max(c.nRows, c.nTotal));
  }
}

// Each page names the page after it; a set that kept the first page's id would never stop
// asking for the second page.
TEST_F(ResultSetTest, PageIdsFollowEveryPageUntilTheLast) {
  CTcResultSet set;
  set.Reset(18, 0, kFunc, nullptr);
  const char* const ids[] = {"P2", "P3", "P"};
  std::vector<std::unique_ptr<Page>> pages;
  std::vector<std::string> positions;
  for (int i = 0; i < 3; ++i) {
    // The total is 0, so comparing row counts could never ask for more; the page ids alone keep
    // the paging going here.
    pages.push_back(MakePage(0, 0, ids[i], {"R" + std::to_string(i) + "|1|1|"}));
    ASSERT_TRUE(set.MergeAnswer(&pages.back()->ix, i == 0, nullptr));
    char text[16];
    positions.push_back(set.GetPagePosition(text, sizeof(text)));
    EXPECT_EQ(set.HasMorePages(), i < 2);
  }
  EXPECT_EQ(positions, (std::vector<std::string>{"P2", "P3", "P"}));
  EXPECT_EQ(Codes(set), (std::vector<std::string>{"R0", "R1", "R2"}));
}

TEST_F(ResultSetTest, AFailedPreconditionStopsTheMerge) {
  CIXDict other;
  auto good = MakePage(0, 2, "", {"A|1|1|"});
  auto wrongFunction = MakePage(0, 2, "", {"W|1|1|"}, kFunc + 3);
  const std::string text = "0|ok|1|||\r\nN|\r\n";
  Page noDict(nullptr, kFunc + 1, text);
  struct Case {
    const char* name;
    CIXCommon* pAnswer;
  };
  const Case cases[] = {
      {"no answer", nullptr}, {"another function", &wrongFunction->ix}, {"no dictionary", &noDict.ix}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTcResultSet set;
    set.Reset(18, 0, kFunc, nullptr);
    ASSERT_TRUE(set.MergeAnswer(&good->ix, true, nullptr));
    // Copied by length, so the snapshot includes the terminating zero, and a refused merge must
    // leave the same bytes.
    const std::string before(set.GetContent(nullptr), set.GetUsedLength());
    int nRows = 5;
    EXPECT_FALSE(set.MergeAnswer(c.pAnswer, false, &nRows));
    EXPECT_EQ(nRows, 0);
    EXPECT_EQ(set.GetMergedRows(), 1);
    EXPECT_EQ(std::string(set.GetContent(nullptr), set.GetUsedLength()), before);
    EXPECT_EQ(Codes(set), (std::vector<std::string>{"A"}));
  }
}

TEST_F(ResultSetTest, ANegativeReturnFailsTheMergeAndMergeFromRefusesIt) {
  CTcResultSet failed;
  failed.Reset(18, 0, kFunc, nullptr);
  // The merge fails on the negative code, but the set still takes over the code and message for
  // the caller to report.
  auto errorPage = MakePage(-5, 0, "", {});
  EXPECT_FALSE(failed.MergeAnswer(&errorPage->ix, true, nullptr));
  EXPECT_EQ(failed.GetReturnNo(), -5);
  char text[16];
  EXPECT_STREQ(failed.GetErrmsg(text, sizeof(text)), "msg-5");

  CTcResultSet target;
  target.Reset(18, 0, kFunc, nullptr);
  auto page = MakePage(0, 1, "", {"A|1|1|"});
  ASSERT_TRUE(target.MergeAnswer(&page->ix, true, nullptr));
  int nRows = 7;
  // A source whose own return code is negative is refused, and the row count is set to 0 instead
  // of keeping 7.
  EXPECT_FALSE(target.MergeFrom(&failed, &nRows));
  EXPECT_EQ(nRows, 0);
  EXPECT_FALSE(target.MergeFrom(nullptr, &nRows));

  CTcResultSet source;
  source.Reset(18, 0, kFunc, nullptr);
  auto more = MakePage(0, 2, "", {"B|1|1|", "C|1|1|"});
  ASSERT_TRUE(source.MergeAnswer(&more->ix, true, nullptr));
  // The two refusals left the target usable: the source's rows go after A, and the count covers
  // just the 2 added ones.
  EXPECT_TRUE(target.MergeFrom(&source, &nRows));
  EXPECT_EQ(nRows, 2);
  EXPECT_EQ(Codes(target), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ResultSetTest, TheBufferGrowsWhenPagesOutgrowItAndKeepsEveryRow) {
  CTcResultSet set;
  set.Reset(18, 0, kFunc, nullptr);
  const std::string filler(2000, 'x');
  std::vector<std::unique_ptr<Page>> pages;
  constexpr int kPages = 60;  // about 120 KB, twice the starting buffer
  for (int i = 0; i < kPages; ++i) {
    // The page number is stored both in the first column and in the last, behind the long filler,
    // so a row damaged while the buffer grows shows at either end.
    pages.push_back(MakePage(0, kPages, "", {"R" + std::to_string(i) + "|" + filler + "|" + std::to_string(i) + "|"}));
    ASSERT_TRUE(set.MergeAnswer(&pages.back()->ix, i == 0, nullptr)) << i;
    EXPECT_GE(set.GetAllocLength(), set.GetUsedLength());
  }
  EXPECT_GT(set.GetAllocLength(), CTcResultSet::kInitialSize);
  EXPECT_EQ(set.GetAllocLength() % CTcResultSet::kGrowStep, 0u);
  EXPECT_FALSE(set.HasMorePages());
  const std::vector<std::string> codes = Codes(set);
  ASSERT_EQ(codes.size(), static_cast<size_t>(kPages));
  EXPECT_EQ(codes.back(), "R59");
  ASSERT_TRUE(set.MoveTo(kPages - 1));
  EXPECT_EQ(set.GetLong(22), kPages - 1);
}

// The set's merged text after every page is the data set's own merge of the same pages into
// one plain buffer, whatever the number of pages, first lines of changing length, buffer
// growth or a page the merge refuses.
TEST_F(ResultSetTest, ManyPagesGiveTheDataSetsMergePageByPage) {
  struct Case {
    const char* name;
    int nPages;
    int nFailAt;  // a page without a line end, which the merge refuses
  };
  const Case cases[] = {{"no page", 0, -1},
                        {"one page", 1, -1},
                        {"two pages", 2, -1},
                        {"many pages past the first buffer", 300, -1},
                        {"a failing page among many", 300, 150},
                        {"a failing first page", 3, 0}};
  const std::string filler(100, 'f');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTcResultSet set;
    set.Reset(18, 0, kFunc, nullptr);
    std::vector<BYTE> plain(1 << 20);
    // Same starting state as Reset: an empty first line and its terminating zero, 3 bytes in all.
    std::memcpy(plain.data(), "\r\n", 3);
    DWORD dwPlain = 3;
    std::vector<std::unique_ptr<Page>> pages;
    int nRowsMerged = 0;
    for (int i = 0; i < c.nPages; ++i) {
      SCOPED_TRACE("page " + std::to_string(i));
      if (i == c.nFailAt) {
        pages.push_back(std::make_unique<Page>(&dict, kFunc + 1, "0|no line end|1|||"));
      } else {
        std::vector<std::string> rows;
        // Pages carry one to three rows in turn; page 2 has three, page 3 has one again.
        for (int r = 0; r <= i % 3; ++r)
          rows.push_back("R" + std::to_string(i) + "_" + std::to_string(r) + "|" + filler + "|1|");
        // Totals and page ids of every length make the first line grow and shrink.
        pages.push_back(MakePage(0, i % 7 == 3 ? 1000000 : i * 37 % 1000, "P" + std::to_string(i + 1), rows));
      }
      CIXCommon& page = pages.back()->ix;
      // The plain merge runs first because its result is the expected result for the set below.
      const bool bPlain = page.MergeTo(plain.data(), static_cast<DWORD>(plain.size()), &dwPlain);
      // For pages after the failing one no outcome is fixed in advance; the set just has to agree
      // with the plain merge.
      if (i == c.nFailAt) {
        EXPECT_FALSE(bPlain);
      } else if (i < c.nFailAt || c.nFailAt < 0) {
        EXPECT_TRUE(bPlain);
      }
      int nRows = -1;
      EXPECT_EQ(set.MergeAnswer(&page, i == 0, &nRows), bPlain);
      if (bPlain) nRowsMerged += static_cast<int>(page.GetRowNum());
      EXPECT_EQ(nRows, bPlain ? static_cast<int>(page.GetRowNum()) : 0);
      EXPECT_EQ(set.GetMergedRows(), nRowsMerged);
      DWORD dwLength = 0;
      const char* pContent = set.GetContent(&dwLength);
      // Fatal on purpose: the byte comparison below is valid only if both buffers hold that many
      // bytes.
      ASSERT_EQ(dwLength, dwPlain);
      ASSERT_EQ(std::memcmp(pContent, plain.data(), dwPlain), 0);
      EXPECT_GE(set.GetAllocLength(), dwLength);
    }
    EXPECT_EQ(static_cast<int>(Codes(set).size()), nRowsMerged);
  }
}

TEST_F(ResultSetTest, RawAnswersReplaceTheContent) {
  CTcResultSet set;
  set.Reset(18, 0, kFunc, nullptr);
  ASSERT_TRUE(set.SetRawAnswer(16, 77, 3, "raw", 3));
  DWORD dwLength = 0;
  const char* pContent = set.GetContent(&dwLength);
  EXPECT_EQ(std::string(pContent, dwLength), "raw");
  EXPECT_EQ(set.GetReturnNo(), 3);
  EXPECT_EQ(set.GetFuncID(), 77);
  EXPECT_EQ(set.GetTag(), 255);
  // A null pointer with length 0 is a valid empty answer; with length 5, as at the end of this
  // test, it is refused.
  ASSERT_TRUE(set.SetRawAnswer(16, 77, 0, nullptr, 0));
  EXPECT_EQ(set.GetUsedLength(), 0u);
  const std::string big(70000, 'b');
  ASSERT_TRUE(set.SetRawAnswer(16, 77, 0, big.data(), static_cast<DWORD>(big.size())));
  // Raw content needs one byte more than its length, 70000 + 1, and that extra byte is not counted
  // in the used length.
  EXPECT_EQ(set.GetAllocLength(), 70001u);
  pContent = set.GetContent(&dwLength);
  EXPECT_TRUE(std::string(pContent, dwLength) == big);
  EXPECT_FALSE(set.SetRawAnswer(16, 77, 0, nullptr, 5));
}

}  // namespace
