/*
 * Checks the loading of a broker profile from XML and the two uses of the loaded branch data:
 * finding a branch by the head of an account number, and building a full account from a short one.
 * Most tests load broker 7 from the shared profile file, so a change to that file can break
 * several of them at once. The tests of limits and of raw name bytes build their own XML and load
 * it from text.
 */
#include "bridge/util/BranchProfile.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace bridge::test {
namespace {

// The tests read two brokers from this file, with ids 7 and 9.
const std::string kTwoBrokers = std::string(ETRADE_TEST_DATA_DIR) + "/profile/eTrade.xml";

// The length is bounded by the field's room, so a field filled to its last byte without a zero can
// still be compared.
std::string Text(const char* bytes, std::size_t room) { return std::string(bytes, strnlen(bytes, room)); }

TEST(BranchProfileTest, ReadsTheWantedBrokersBranchesAndRanges) {
    auto info = std::make_unique<BranchMapInfo>();
    ASSERT_TRUE(LoadBranchMapInfo(kTwoBrokers, *info, 7));
    // The counts are asserted, not just expected, because the checks after them index into the
    // arrays.
    ASSERT_EQ(info->branchCount, 3);
    EXPECT_EQ(Text(info->branchIds[0].data(), 6), "010123");  // the first six bytes only
    EXPECT_EQ(Text(info->branchNames[1].data(), 50), "South");
    EXPECT_EQ(info->branchHostTypes[0], 2);
    EXPECT_EQ(info->branchHostTypes[1], 0);
    EXPECT_EQ(info->branchNoPrefix[0], '0');
    EXPECT_EQ(info->branchNoPrefix[1], '1');
    EXPECT_EQ(Text(info->branchPrefixes[0].data(), 10), "77");
    EXPECT_EQ(info->mustAccountLen, 8);
    EXPECT_EQ(info->headLen, 4);
    ASSERT_EQ(info->mapCount, 4);
    const auto& first = info->map[0];
    ASSERT_EQ(first.rangeCount, 2);
    // The second range of the entry; the lookup test relies on it when head 3500 falls between
    // 3000 and 3999.
    EXPECT_EQ(first.low[1], 3000);
    EXPECT_EQ(first.high[1], 3999);
    const auto& single = info->map[1];
    EXPECT_EQ(single.low[0], 5000);
    // A range written as one number has no upper end, and it is stored as 0.
    EXPECT_EQ(single.high[0], 0);
    EXPECT_EQ(info->map[3].rangeCount, 10);  // the eleventh range is not read
}

// The head is the first headLen digits, four for this broker, compared as a number with the ranges
// of each map entry: "10005555" is looked up as 1000.
TEST(BranchProfileTest, FindsTheBranchOfAnAccountByItsHead) {
    auto info = std::make_unique<BranchMapInfo>();
    ASSERT_TRUE(LoadBranchMapInfo(kTwoBrokers, *info, 7));
    struct Case {
        const char* account;
        int branch;
    };
    const Case cases[] = {
        {"10005555", 11},  // first range of the first entry
        {"35001234", 11},  // a range written with blanks
        {"87651234", 12},  // 8765 is in two entries: the one read first wins
        {"50001234", -1},  // "5000" alone is 5000-0 and holds nothing
        {"91501234", -1},  // only in the ignored eleventh range
        {"00091234", 14},  // leading zeros: the number 9
        {"2000", -1},     {"", -1},
    };
    // The account is printed on a failure, since all cases share this one line.
    for (const Case& c : cases) EXPECT_EQ(FindBranchIdByAccount(*info, c.account), c.branch) << c.account;
}

TEST(BranchProfileTest, OtherBrokerAndMissingBrokerAndMissingFile) {
    auto info = std::make_unique<BranchMapInfo>();
    ASSERT_TRUE(LoadBranchMapInfo(kTwoBrokers, *info, 9));
    EXPECT_EQ(info->branchCount, 1);
    // Broker 9 has a branch whose id comes back as 65535, which must stay distinct from the -1 of
    // a failed lookup.
    EXPECT_EQ(FindBranchIdByAccount(*info, "15"), 65535);

    auto none = std::make_unique<BranchMapInfo>();
    // A broker that is not in a readable file is no error: the load succeeds and leaves no
    // branches, and lookups then give -1.
    EXPECT_TRUE(LoadBranchMapInfo(kTwoBrokers, *none, 42));
    EXPECT_EQ(none->branchCount, 0);
    EXPECT_EQ(FindBranchIdByAccount(*none, "10005555"), -1);

    platform::test::TempDir dir("branch");
    // A marker value set before the failing loads, to show that neither a missing file nor broken
    // XML changes the caller's structure.
    none->headLen = 3;
    EXPECT_FALSE(LoadBranchMapInfo((dir / "absent.xml").string(), *none, 7));
    EXPECT_FALSE(LoadBranchMapInfo(dir.write("bad.xml", "<ProfileOfSystem><Classif").string(), *none, 7));
    EXPECT_EQ(none->headLen, 3);  // untouched
}

TEST(BranchProfileTest, CapsBranchesAndMapEntries) {
    std::string xml = "<ProfileOfSystem><Classification><ITEM QsId=\"1\"><Branch>";
    // 520 branches and, below, 40 map entries are meant to exceed the two limits; if a limit is
    // raised past these numbers, the checks on the counts fail.
    for (int i = 0; i < 520; ++i) xml += "<ITEM ID=\"" + std::to_string(i) + "\"/>";
    xml += "</Branch><BranchMap HEADLEN=\"2\"><yybs>";
    for (int i = 0; i < 40; ++i) xml += "<ITEM ID=\"" + std::to_string(i) + "\" Prefix=\"50-60\"/>";
    xml += "</yybs></BranchMap></ITEM></Classification></ProfileOfSystem>";
    auto info = std::make_unique<BranchMapInfo>();
    ASSERT_TRUE(LoadBranchMapInfoFromText(xml, *info, 1));
    EXPECT_EQ(info->branchCount, BranchMapInfo::kMaxBranches);
    EXPECT_EQ(info->mapCount, BranchMapInfo::kMaxMapEntries);
    // Head 55 lies in the range 50-60 of every entry, so the answer is the id of the first one. It
    // also shows that reaching the limit does not spoil the entries already read.
    EXPECT_EQ(FindBranchIdByAccount(*info, "55"), 0);
}

TEST(BranchProfileTest, BuildsFullAccounts) {
    auto info = std::make_unique<BranchMapInfo>();
    ASSERT_TRUE(LoadBranchMapInfo(kTwoBrokers, *info, 7));
    struct Case {
        int branch, length, kind;
        const char* shortAccount;
        bool ok;
        const char* full;
    };
    // The full account is the prefix, then zeros up to the wanted length, then the short account:
    // 77 + 000 + 345 for length 8. Length 5 fits exactly without zeros, and length 4 cannot hold
    // the 2 + 3 digits.
    const Case cases[] = {
        {0, 8, 8, "345", true, "77000345"}, {0, 5, 9, "345", true, "77345"},
        {2, 6, 8, "12", true, "030012"},  // no prefix: the id stands in
        {0, 4, 8, "345", false, ""},  // shorter than prefix and account together
        {0, 8, 7, "345", false, ""},  // neither kind 8 nor 9
        {0, 0, 8, "345", false, ""},        {0, 8, 8, "", false, ""},
        {1, 8, 8, "345", false, ""},  // the branch says no prefix
        {3, 8, 8, "345", false, ""},  // no such branch
        {-1, 8, 8, "345", false, ""},
    };
    for (const Case& c : cases) {
        // Refilled for each case, so a result left by an earlier case cannot pass for the current
        // one.
        char out[16] = "untouched";
        EXPECT_EQ(BuildFullAccount(*info, c.branch, c.length, c.kind, c.shortAccount, out, sizeof out), c.ok)
            << c.branch << "/" << c.length;
        // The buffer is compared only on success; its content after a refusal is left open.
        if (c.ok) {
            EXPECT_STREQ(out, c.full);
        }
    }
    // Room for four characters and the closing zero: the eight-digit account is cut to "7700", and
    // the call still reports success.
    char small[5] = {};
    ASSERT_TRUE(BuildFullAccount(*info, 0, 8, 8, "345", small, sizeof small));
    EXPECT_STREQ(small, "7700");
}

TEST(BranchProfileTest, BranchNamesKeepTheFilesBytes) {
    // The bytes are written as escapes so that the test does not depend on the encoding of its
    // source.
    const std::string gbkName = "\xb1\xb1\xbe\xa9";  // two characters in GBK
    const std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?><ProfileOfSystem><Classification>"
                            "<ITEM QsId=\"1\"><Branch><ITEM ID=\"1\" Name=\"" +
        gbkName + "\"/></Branch></ITEM></Classification></ProfileOfSystem>";
    auto info = std::make_unique<BranchMapInfo>();
    ASSERT_TRUE(LoadBranchMapInfoFromText(xml, *info, 1));
    // The declared encoding must not lead to a conversion: the same four bytes are expected back,
    // not their UTF-8 form.
    EXPECT_EQ(Text(info->branchNames[0].data(), 50), gbkName);
}

// Login modes belong to one broker and are loaded by its id, while the broker list takes no id and
// covers the whole file.
TEST(BranchProfileTest, ReadsLoginModesAndTheBrokerList) {
    auto modes = std::make_unique<LoginModeInfo>();
    ASSERT_TRUE(LoadLoginModeInfo(kTwoBrokers, *modes, 7));
    ASSERT_EQ(modes->count, 2);
    EXPECT_EQ(modes->modes[1].accountType, 9);
    EXPECT_STREQ(modes->modes[1].prompt.data(), "customer");
    EXPECT_STREQ(modes->modes[0].hostType.data(), "1");

    auto brokers = std::make_unique<ClassificationInfo>();
    ASSERT_TRUE(LoadClassificationInfo(kTwoBrokers, *brokers));
    // The list follows the file's order, so index 1 is the broker with id 9.
    ASSERT_EQ(brokers->count, 2);
    EXPECT_STREQ(brokers->brokers[0].tag.data(), "firsttag");
    EXPECT_EQ(brokers->brokers[0].zjzhMaxLen, 12);
    EXPECT_EQ(brokers->brokers[1].qsId, 9);
    EXPECT_STREQ(brokers->brokers[1].shortName.data(), "S2");
}

}  // namespace
}  // namespace bridge::test
