/*
 * Tests unpacking a zip into the caches folder, and the version record that decides whether a
 * later start unpacks again. The path cases try entryPath alone, two tests run extractAll on
 * archives they write, and the rest go through HomeUnpacker::run. The rule behind those last ones
 * is that the stamp is recorded only after a complete unpack, so a failed or partial one is not
 * taken for done.
 */
#include "ShellTestSupport.h"

#include "shell/HomeUnpacker.h"
#include "shell/ZipExtractor.h"

#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace etrade;
using namespace shell_test;
namespace fs = std::filesystem;

namespace {

TEST(ZipEntryPath, NamesThatWouldLeaveTheTargetAreRefused) {
    const fs::path target = "caches";
    struct Case {
        const char* name;
        const char* expected;  // null: refused
    };
    // Names are judged by whole components. "pkg/..hidden" passes because its dots are only part
    // of a name, while "pkg/.." is refused even though it resolves to the target itself. Single
    // dots and doubled slashes drop out, and a name with nothing left after that, such as "./", is
    // refused like the empty one.
    const Case cases[] = {
        {"pkg/syscfg/a.json", "caches/pkg/syscfg/a.json"},
        {"pkg/", "caches/pkg"},
        {"pkg/./webApp//index.html", "caches/pkg/webApp/index.html"},
        {"../evil", nullptr},
        {"pkg/../../evil", nullptr},
        {"pkg/..", nullptr},
        {"..", nullptr},
        {"/abs/evil", nullptr},
        {"", nullptr},
        {"./", nullptr},
        {"pkg/..hidden", "caches/pkg/..hidden"},
    };
    for (const Case& c : cases) {
        const auto got = ZipExtractor::entryPath(target, c.name);
        if (c.expected)
            EXPECT_EQ(got, fs::path(c.expected)) << c.name;
        else
            EXPECT_FALSE(got) << c.name;
    }
}

class UnpackTest : public ::testing::Test {
protected:
    // Must stay the first member: zip and caches are initialised from it, in order of declaration.
    TempHome home;
    fs::path zip = home.path() / "home.zip";
    fs::path caches = home.caches();

    // Only the page text varies, so a test can tell from index.html which archive was unpacked
    // last. Names ending in a slash are folders.
    static std::vector<std::pair<std::string, std::string>> sample(const std::string& page = "<p>v1</p>") {
        return {{"home/", ""},
                {"home/syscfg/", ""},
                {"home/syscfg/syscfg.json", "{}"},
                {"home/webApp/app/index.html", page}};
    }
};

TEST_F(UnpackTest, HostileEntriesAreRefusedAndNothingLandsOutside) {
    writeZip(zip,
             {{"home/ok.txt", "fine"}, {"../outside.txt", "x"}, {"home/../../escape.txt", "y"}, {"/abs.txt", "z"}});
    fs::create_directories(caches);
    const auto result = ZipExtractor::extractAll(zip, caches);
    // A refused entry makes the whole result not ok but does not stop the run: ok.txt is still
    // written, and the refused names are listed as the archive spells them, in its order.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.filesWritten, 1u);
    EXPECT_EQ(result.refused, (std::vector<std::string>{"../outside.txt", "home/../../escape.txt", "/abs.txt"}));
    EXPECT_EQ(readText(caches / "home/ok.txt"), "fine");
    EXPECT_FALSE(fs::exists(home.path() / "outside.txt"));
    EXPECT_FALSE(fs::exists(home.path().parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
}

TEST_F(UnpackTest, EntryLargerThanTheLimitStopsTheUnpacking) {
    writeZip(zip, {{"home/big.bin", std::string(4096, 'a')}});
    fs::create_directories(caches);
    ZipExtractor::Limits limits;
    // The entry holds 4096 bytes against a limit of 1024, and not even a cut-off file may remain.
    limits.maxEntryBytes = 1024;
    const auto result = ZipExtractor::extractAll(zip, caches, limits);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(fs::exists(caches / "home/big.bin"));
}

TEST_F(UnpackTest, FirstRunUnpacksAndRecordsVersionAndBuild) {
    writeZip(zip, sample());
    const auto outcome = HomeUnpacker(caches, zip, HomeUnpacker::buildStamp("1.0", "27")).run();
    EXPECT_FALSE(outcome.skipped);
    EXPECT_TRUE(outcome.unpacked);
    EXPECT_TRUE(outcome.recorded);
    EXPECT_EQ(readText(caches / "home/webApp/app/index.html"), "<p>v1</p>");
    const auto record = platform::PropertyList::readFile(caches / "home/syscfg/version.plist");
    ASSERT_TRUE(record);
    // Compares the whole dictionary, so an extra key would fail too. "1.0" and "27" are joined as
    // "1.0_27".
    EXPECT_EQ(*record, platform::PlistValue(platform::PlistValue::Dict{{"CFBundleShortVersionString", "1.0_27"}}));
    // Pins the record to the XML form of a property list, which the parsed value alone does not
    // show.
    EXPECT_NE(readText(caches / "home/syscfg/version.plist").find("<?xml"), std::string::npos);
}

TEST_F(UnpackTest, SecondRunOfTheSameBuildSkipsAndAnotherBuildUnpacksAgain) {
    writeZip(zip, sample());
    ASSERT_TRUE(HomeUnpacker(caches, zip, "1.0_27").run().recorded);
    // A user's change to an unpacked file survives a start of the same build.
    { std::ofstream(caches / "home/webApp/app/index.html") << "edited"; }
    const auto again = HomeUnpacker(caches, zip, "1.0_27").run();
    EXPECT_TRUE(again.skipped);
    EXPECT_EQ(readText(caches / "home/webApp/app/index.html"), "edited");

    fs::remove(zip);
    writeZip(zip, sample("<p>v2</p>"));
    // The stamp "1.0_28" differs from the recorded "1.0_27", so the archive is unpacked over the
    // existing files and the user's edit is replaced.
    const auto other = HomeUnpacker(caches, zip, "1.0_28").run();
    EXPECT_FALSE(other.skipped);
    EXPECT_TRUE(other.recorded);
    EXPECT_EQ(readText(caches / "home/webApp/app/index.html"), "<p>v2</p>");
    // A new object reads the stamp back, so it comes from what the last run left in the caches
    // folder.
    EXPECT_EQ(HomeUnpacker(caches, zip, "1.0_28").recordedStamp(), "1.0_28");
}

TEST_F(UnpackTest, FailedUnpackingIsNotRecordedAndIsTriedAgainNextRun) {
    { std::ofstream(zip, std::ios::binary) << "PK\x03\x04 this is not a whole archive"; }
    const auto failed = HomeUnpacker(caches, zip, "1.0_27").run();
    EXPECT_FALSE(failed.unpacked);
    EXPECT_FALSE(failed.recorded);
    EXPECT_FALSE(fs::exists(caches / "home/syscfg/version.plist"));

    fs::remove(zip);
    writeZip(zip, sample());
    // The stamp is the same as in the failed run; with no record written, it does not count as
    // done.
    const auto retried = HomeUnpacker(caches, zip, "1.0_27").run();
    EXPECT_FALSE(retried.skipped);
    EXPECT_TRUE(retried.recorded);
}

TEST_F(UnpackTest, ArchiveWithARefusedEntryIsNotRecorded) {
    auto entries = sample();
    entries.emplace_back("../../x.txt", "x");
    writeZip(zip, entries);
    const auto outcome = HomeUnpacker(caches, zip, "1.0_27").run();
    EXPECT_FALSE(outcome.recorded);
    // Good entries stay on disk though the record is withheld, so files being there does not mean
    // the unpack was complete.
    EXPECT_TRUE(fs::exists(caches / "home/syscfg/syscfg.json"));
}

TEST_F(UnpackTest, MissingArchiveUnpacksNothingAndRecordsNothing) {
    const auto outcome = HomeUnpacker(caches, std::nullopt, "1.0_27").run();
    EXPECT_FALSE(outcome.unpacked);
    EXPECT_FALSE(fs::exists(caches / "home/syscfg/version.plist"));
}

TEST_F(UnpackTest, TheBuildsOwnHomeZipHoldsItsEntriesBelowHome) {
    // Uses the archive named by the ETRADE_HOME_ZIP macro instead of a written sample. Its entries
    // must carry the "home/" prefix themselves, since the unpacker puts them straight below
    // caches.
    const auto outcome = HomeUnpacker(caches, fs::path(ETRADE_HOME_ZIP), "0.1_1").run();
    EXPECT_TRUE(outcome.recorded) << outcome.zip.error;
    EXPECT_TRUE(fs::exists(caches / "home/syscfg/zediv.xml"));
    EXPECT_TRUE(fs::exists(caches / "home/syscfg/certs/QOR.pfx"));
    EXPECT_TRUE(fs::exists(caches / "home/webApp/app/index.html"));
}

}  // namespace
