// The watch list store: entries, page and extension lists, the file and its failures.
#include "quoteviews/StockArray.h"

#include "foundation/FileIO.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/StandardPaths.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace etrade;

namespace {

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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

// A row moves past its neighbour on the list it shows on; entries of the other list and those
// on no page keep their places in the file, and the order is what the next read finds.
TEST(StockArray, AnEntryMovesPastItsNeighbourOnItsOwnListAndTheFileKeepsTheOrder) {
    platform::test::TempDir dir;
    const std::vector<std::string> stored{"1600000", "7#X", "0000001", "", "1600002", "5#00700"};
    struct Case {
        const char* entry;
        bool up;
        bool moved;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"1600002", true, true, {"1600000", "7#X", "1600002", "", "0000001", "5#00700"}},
        {"1600000", false, true, {"0000001", "7#X", "1600000", "", "1600002", "5#00700"}},
        {"7#X", false, true, {"1600000", "5#00700", "0000001", "", "1600002", "7#X"}},
        {"1600000", true, false, stored},
        {"1600002", false, false, stored},
        {"5#00700", false, false, stored},
        {"0600000", true, false, stored},
        {"", true, false, stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.up ? " up" : " down"));
        StockArray s(dir.path());
        s.initWithTheArray(stored);
        ASSERT_TRUE(s.saveData());
        EXPECT_EQ(s.moveEntry(c.entry, c.up), c.moved);
        ASSERT_TRUE(s.saveData());
        StockArray reread(dir.path());
        reread.readData();
        EXPECT_EQ(reread.stockCodeArray(), c.after);
        EXPECT_EQ(s.stockArray(), reread.stockArray());
        EXPECT_EQ(s.stockExtArray(), reread.stockExtArray());
    }
}

// The list is the user's own: a new folder is 0700 and the file 0600, and a folder and a file
// left open to others (by an earlier version) are closed; one already closed keeps its bits.
TEST(StockArray, TheFileIsTheUsersAloneInAFolderOfTheirOwn) {
    namespace fs = std::filesystem;
    const auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; };
    platform::test::TempDir dir;
    const fs::path fresh = dir.path() / "made" / "vemo_macosx";
    StockArray made(fresh);
    ASSERT_TRUE(made.addStockCode("600000", 1));
    ASSERT_TRUE(made.saveData());
    EXPECT_EQ(mode(fresh), 0700u);
    EXPECT_EQ(mode(fresh.parent_path()), 0700u);
    EXPECT_EQ(mode(made.filePath()), 0600u);

    struct Case {
        unsigned folder, file;
        unsigned folderAfter, fileAfter;
    };
    const Case cases[] = {{0755, 0644, 0700, 0600}, {0777, 0666, 0700, 0600}, {0700, 0400, 0700, 0400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path old = dir.path() / ("old" + std::to_string(c.file));
        fs::create_directories(old);
        {
            StockArray before(old);
            ASSERT_TRUE(before.addStockCode("000001", 0));
            ASSERT_TRUE(before.saveData());
        }
        fs::permissions(old, static_cast<fs::perms>(c.folder));
        fs::permissions(old / StockArray::kFileName, static_cast<fs::perms>(c.file));
        StockArray opened(old);
        EXPECT_EQ(mode(old), c.folderAfter);
        EXPECT_EQ(mode(opened.filePath()), c.fileAfter);
        opened.readData();
        EXPECT_EQ(opened.stockCodeArray(), std::vector<std::string>{"0000001"});
        if (c.fileAfter & 0200u) {
            ASSERT_TRUE(opened.addStockCode("600000", 1));
            ASSERT_TRUE(opened.saveData());
            EXPECT_EQ(mode(opened.filePath()), 0600u);
        }
    }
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

// Entries this program would not write are the user's all the same: each keeps its place in
// the lists and in the file, and is left out only of what is asked of the server.
TEST(StockArray, EntriesThatDoNotParseAreKeptInTheirPlaces) {
    platform::test::TempHome home;
    StockArray s;
    platform::KeyedArchiver a;
    a.encodeTexts(StockArray::kRootKey, {"1600000", "XYZ12", "1null", "0000001", "X#1", "XYZ12"});
    std::error_code ec;
    ASSERT_TRUE(platform::FileIO::writeAtomically(s.filePath(), *a.finish(), ec));
    s.readData();
    EXPECT_EQ(s.stockCodeArray(), (std::vector<std::string>{"1600000", "XYZ12", "0000001", "X#1"}));
    EXPECT_EQ(s.stockArray(), (std::vector<std::string>{"1600000", "XYZ12", "0000001"}));
    EXPECT_EQ(s.stockExtArray(), (std::vector<std::string>{"X#1"}));
    EXPECT_EQ(s.getStockCodeString2(0, 3), "16000000000001");
    EXPECT_EQ(s.getStockCodeString(), (std::pair<std::string, std::string>{"16000000000001", ""}));
    EXPECT_EQ(s.getStockCode(0, 3, 1), "XYZ12");
    EXPECT_TRUE(s.addStockCode("600001", 1));
    ASSERT_TRUE(s.saveData());
    StockArray again;
    again.readData();
    EXPECT_EQ(again.stockCodeArray(), (std::vector<std::string>{"1600000", "XYZ12", "0000001", "X#1", "1600001"}));
}

// An empty entry is the user's as much as any other that does not parse: it stays in the file
// through the saves of the run, though no page shows it.
TEST(StockArray, AnEmptyEntryStaysInTheFile) {
    platform::test::TempHome home;
    StockArray s;
    platform::KeyedArchiver a;
    a.encodeTexts(StockArray::kRootKey, {"1600000", "", "XYZ12", "", "0000001"});
    std::error_code ec;
    ASSERT_TRUE(platform::FileIO::writeAtomically(s.filePath(), *a.finish(), ec));
    s.readData();
    EXPECT_EQ(s.stockCodeArray(), (std::vector<std::string>{"1600000", "", "XYZ12", "0000001"}));
    EXPECT_EQ(s.stockArray(), (std::vector<std::string>{"1600000", "XYZ12", "0000001"}));
    EXPECT_EQ(s.getStockCode(0, 3, 1), "XYZ12");
    EXPECT_TRUE(s.addStockCode("600001", 1));
    ASSERT_TRUE(s.saveData());
    StockArray again;
    again.readData();
    EXPECT_EQ(again.stockCodeArray(), (std::vector<std::string>{"1600000", "", "XYZ12", "0000001", "1600001"}));
}

// A market without a code is kept as every other entry that does not parse, in its place
// and through a save; only the placeholder "null" of older versions goes.
TEST(StockArray, AMarketWithoutACodeIsKeptThroughASave) {
    platform::test::TempHome home;
    StockArray s;
    platform::KeyedArchiver a;
    a.encodeTexts(StockArray::kRootKey, {"1600000", "", "5#", "XYZ12", "abc#600000", "1", "1null", "5#null"});
    std::error_code ec;
    ASSERT_TRUE(platform::FileIO::writeAtomically(s.filePath(), *a.finish(), ec));
    s.readData();
    const std::vector<std::string> kept = {"1600000", "", "5#", "XYZ12", "abc#600000", "1"};
    EXPECT_EQ(s.stockCodeArray(), kept);
    EXPECT_EQ(s.stockArray(), (std::vector<std::string>{"1600000", "XYZ12", "1"}));
    EXPECT_EQ(s.stockExtArray(), (std::vector<std::string>{"5#", "abc#600000"}));
    // Never asked of the server.
    EXPECT_EQ(s.getStockCodeString(), (std::pair<std::string, std::string>{"1600000", ""}));
    ASSERT_TRUE(s.saveData());
    StockArray again;
    again.readData();
    EXPECT_EQ(again.stockCodeArray(), kept);
}

TEST(StockArray, AFileThatDoesNotDecodeIsKeptAsideAndToldOnce) {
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
        const auto trouble = s.takeFileTrouble();
        ASSERT_TRUE(trouble);
        EXPECT_TRUE(trouble->keptAside);
        EXPECT_EQ(trouble->path, s.keptAside()->string());
        EXPECT_FALSE(s.takeFileTrouble());
        EXPECT_TRUE(s.addStockCode("600000", 1));
        EXPECT_TRUE(s.saveData());
        s.readData();
        EXPECT_FALSE(s.takeFileTrouble());
    }
}

// An intact list that may not be read now (permissions, a folder in its place) is neither
// moved nor written over: the run keeps a list of its own in memory, and says so once.
TEST(StockArray, AFileThatCannotBeOpenedIsLeftAsItIsForTheRun) {
    platform::test::TempDir dir;
    {
        StockArray before(dir.path());
        before.initWithTheArray({"1600000", "0000001"});
        ASSERT_TRUE(before.saveData());
    }
    const auto file = dir.path() / StockArray::kFileName;
    const std::string saved = fileText(file);
    auto how = platform::test::BlockedPath::How::Permissions;
    {
        const auto blocked = platform::test::BlockedPath::unreadableFile(file);
        how = blocked.how();
        SCOPED_TRACE(blocked.description());
        StockArray s(dir.path());
        s.readData();
        EXPECT_EQ(s.nCount(), 0);
        EXPECT_FALSE(s.keptAside());
        const auto trouble = s.takeFileTrouble();
        ASSERT_TRUE(trouble);
        EXPECT_FALSE(trouble->keptAside);
        EXPECT_EQ(trouble->path, file.string());
        EXPECT_FALSE(s.takeFileTrouble());

        EXPECT_TRUE(s.addStockCode("600519", 1));
        EXPECT_TRUE(s.addStockCode("00700", 5));
        EXPECT_FALSE(s.saveData());
        s.readData();  // the run's own list, not an empty one
        EXPECT_EQ(s.stockCodeArray(), (std::vector<std::string>{"1600519", "5#00700"}));
        EXPECT_EQ(s.stockArray(), std::vector<std::string>{"1600519"});
        EXPECT_EQ(s.stockExtArray(), std::vector<std::string>{"5#00700"});
        EXPECT_EQ(s.nCount(), 2);
        EXPECT_TRUE(s.deleteObject("1600519"));
        EXPECT_FALSE(s.saveData());
        s.readData();
        EXPECT_EQ(s.stockArray(), std::vector<std::string>{});
        EXPECT_FALSE(s.takeFileTrouble());
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{StockArray::kFileName});
    }
    if (how == platform::test::BlockedPath::How::WrongKind) {
        EXPECT_TRUE(std::filesystem::is_directory(file));
        return;
    }
    EXPECT_EQ(fileText(file), saved);  // readable again: the list is back as it was
    StockArray after(dir.path());
    after.readData();
    EXPECT_EQ(after.stockCodeArray(), (std::vector<std::string>{"1600000", "0000001"}));
    EXPECT_FALSE(after.takeFileTrouble());
}

TEST(StockArray, AFailedSaveSaysSo) {
    platform::test::TempDir dir;
    StockArray s(dir.path() / "list");
    s.addStockCode("600000", 1);
    std::filesystem::remove_all(dir.path() / "list");
    std::ofstream(dir.path() / "list") << "a file where the folder was";
    EXPECT_FALSE(s.saveData());
}

// The quote list asks for every row it paints whether the stock is listed: the file is read
// into an empty list the first time only, and nothing is written.
TEST(StockArray, AskingWhetherAStockIsListedReadsTheFileOnceAndWritesNothing) {
    platform::test::TempDir dir;
    {
        StockArray before(dir.path());
        before.initWithTheArray({"1600000"});
        ASSERT_TRUE(before.saveData());
    }
    StockArray s(dir.path());
    EXPECT_TRUE(s.stockInArray(1, "600000"));  // the first question reads the file
    EXPECT_TRUE(s.deleteObject("1600000"));  // its save failed: the file still lists it
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.stockInArray(1, "600000"));

    StockArray empty(dir.path() / "empty");
    empty.readData();  // no file: an empty list is written
    ASSERT_TRUE(std::filesystem::exists(empty.filePath()));
    std::filesystem::remove(empty.filePath());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(empty.stockInArray(1, "600000"));
    EXPECT_FALSE(std::filesystem::exists(empty.filePath()));
}
