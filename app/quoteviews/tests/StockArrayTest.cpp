// The watch list store: entries, page and extension lists, the file and its failures.
#include "quoteviews/StockArray.h"

#include "foundation/FileIO.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/StandardPaths.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace etrade;

namespace {

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(StockArray, EntriesParseWithTheStoreRule) {
    struct Case {
        const char* entry;
        bool ok;
        std::int32_t market;
        const char* code;
    };
    const Case cases[] = {
        {"0000001", true, 0, "000001"},
        {"1600000", true, 1, "600000"},
        {"5#00700", true, 5, "00700"},
        {"12#00700", true, 12, "00700"},
        {"1null", false, 0, ""},
        {"5#null", false, 0, ""},
        {"1", false, 0, ""},
        {"", false, 0, ""},
        {"x600000", false, 0, ""},
        {"#600000", false, 0, ""},
        {"a#1", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto e = StockArray::parseEntry(c.entry);
        ASSERT_EQ(bool(e), c.ok);
        if (!e) continue;
        EXPECT_EQ(e->market, c.market);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(WatchList::entryText(e->market, e->code), c.entry);
    }
}

TEST(StockArray, AddsRemovesAndMovesEntries) {
    platform::test::TempDir dir;
    StockArray s(dir.path());
    EXPECT_TRUE(s.bIsEmpty());
    EXPECT_TRUE(s.addStockCode("000001", 0));
    EXPECT_FALSE(s.addStockCode("000001", 0));
    EXPECT_FALSE(s.addStockCode("600000", -1));
    EXPECT_TRUE(s.addStockCode("00700", 5));
    EXPECT_TRUE(s.addStockCode(std::string_view("1600000")));
    EXPECT_FALSE(s.addStockCode(std::string_view("1null")));
    EXPECT_EQ(s.stockCodeArray(), (std::vector<std::string>{"0000001", "5#00700", "1600000"}));
    EXPECT_EQ(s.stockArray(), (std::vector<std::string>{"0000001", "1600000"}));
    EXPECT_EQ(s.stockExtArray(), (std::vector<std::string>{"5#00700"}));
    EXPECT_EQ(s.nCount(), 0);  // an add counts at the next read
    EXPECT_FALSE(s.bIsEmpty());
    EXPECT_TRUE(s.stockInArray(5, "00700"));
    EXPECT_FALSE(s.stockInArray(2, "000001"));
    EXPECT_TRUE(s.setObjectFrom(2, 0));
    EXPECT_FALSE(s.setObjectFrom(1, 1));
    EXPECT_FALSE(s.setObjectFrom(0, 3));
    EXPECT_EQ(s.stockCodeArray().front(), "1600000");
    EXPECT_FALSE(s.deleteObject("0600000"));
    EXPECT_TRUE(s.deleteObject("5#00700"));
    EXPECT_FALSE(s.deleteObjectWithIndex(2));
    EXPECT_TRUE(s.deleteObjectWithIndex(1));
    EXPECT_EQ(s.nCount(), 1);
    EXPECT_TRUE(s.deleteObject("1600000"));
    EXPECT_EQ(s.nCount(), 0);
    EXPECT_TRUE(s.bIsEmpty());
}

TEST(StockArray, PagesJoinThePageListAndAppendTheExtensionList) {
    platform::test::TempDir dir;
    StockArray s(dir.path());
    s.initWithTheArray({"0000001", "0000002", "7#X", "1600000", "1600001"});
    EXPECT_EQ(s.getStockCodeString(), (std::pair<std::string, std::string>{"0000001000000216000001600001", "7#X"}));
    EXPECT_EQ(s.getStockCodeString2(1, 2), "00000021600000");
    EXPECT_EQ(s.getStockCodeString2(4, 2), "");
    EXPECT_EQ(s.getStockCodeString2(1, 0), "");
    const char* rows[] = {"0000002", "1600000", "7#X", ""};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(s.getStockCode(1, 2, row), rows[row]) << row;
    EXPECT_EQ(s.getStockCode(9, 2, 0), "7#X");
    EXPECT_EQ(s.getStockCode(0, 2, -1), "");
}

TEST(StockArray, SavedListsReadBackInOrderWithoutDuplicates) {
    platform::test::TempHome home;
    StockArray s;
    EXPECT_EQ(s.theFilePath(), platform::StandardPaths::applicationSupport() / "vemo_macosx");
    s.readData();  // no file: an empty list is written
    EXPECT_TRUE(std::filesystem::exists(s.filePath()));
    EXPECT_EQ(s.nCount(), 0);
    platform::KeyedArchiver a;
    a.encodeTexts(StockArray::kRootKey, {"1600000", "5#00700", "1600000", "1null", "0000001"});
    std::error_code ec;
    ASSERT_TRUE(platform::FileIO::writeAtomically(s.filePath(), *a.finish(), ec));
    s.readData();
    EXPECT_EQ(s.nCount(), 5);  // every stored entry counts
    EXPECT_EQ(s.stockCodeArray(), (std::vector<std::string>{"1600000", "5#00700", "0000001"}));
    ASSERT_TRUE(s.saveData());
    StockArray again;
    again.readData();
    EXPECT_EQ(again.stockCodeArray(), s.stockCodeArray());
    EXPECT_EQ(again.nCount(), 3);
}

TEST(StockArray, AnUnreadableFileIsKeptAsideNotOverwritten) {
    platform::test::TempDir dir;
    const std::string junk = "not an archive \x01\x02";
    for (int round = 0; round < 2; ++round) {
        std::ofstream(dir.path() / StockArray::kFileName, std::ios::binary) << junk;
        StockArray s(dir.path());
        s.readData();
        EXPECT_EQ(s.nCount(), 0);
        ASSERT_TRUE(s.keptAside());
        EXPECT_EQ(s.keptAside()->filename().string(), round == 0 ? "ZOZ.rtf.corrupt" : "ZOZ.rtf.corrupt1");
        EXPECT_EQ(fileText(*s.keptAside()), junk);
        EXPECT_TRUE(s.addStockCode("600000", 1));
        EXPECT_TRUE(s.saveData());
    }
}

TEST(StockArray, AFailedSaveSaysSo) {
    platform::test::TempDir dir;
    StockArray s(dir.path() / "list");
    s.addStockCode("600000", 1);
    std::filesystem::remove_all(dir.path() / "list");
    std::ofstream(dir.path() / "list") << "a file where the folder was";
    EXPECT_FALSE(s.saveData());
}
