/*
 * Checks the lookup tables that are loaded from XML files under a home directory: colours by skin,
 * sizes and fonts by group and item, and pairs of share codes. The fixture writes its input files
 * before a test builds a table on Home(), and some tests add a further file before they load or
 * reload. The current skin is static state behind QorUtil, outside the tables, so a test can
 * switch it under a table that is already loaded, and the fixture resets it before and after each
 * test.
 */
#include "bridge/util/AHBlockInfo.h"
#include "bridge/util/QorColorSet.h"
#include "bridge/util/QorSizeSet.h"
#include "bridge/util/QorUtil.h"

#include "bridge/ValueJson.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace bridge::test {
namespace {

// R, G and B are divided by 255, so "line" with 51, 102, 153 is expected as 0.2, 0.4, 0.6. Opacity
// is taken as written, 0.5 for "back", and counts as 1 when it is left out or empty.
const char* kDaySkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Nodes>
  <Default>
    <Item name="text" R="255" G="0" B="0"/>
    <Item name="back" R="0" G="0" B="0" Opacity="0.5"/>
  </Default>
  <Grid>
    <Item name="line" R="51" G="102" B="153" Opacity=""/>
    <Item name="noblue" R="1" G="2"/>
  </Grid>
</Nodes>)";

// The "line" colour differs from the day skin's, so a result shows which skin answered. With a
// single item, the skin's whole JSON can be compared.
const char* kNightSkin = R"(<Nodes><Grid><Item name="line" R="0" G="255" B="0"/></Grid></Nodes>)";

// A plain Ivalue is multiplied by the em3 factor of the kind asked for: "price" gives 12 x 1.5 =
// 18 as a font and 12 x 2 = 24 as a size. Its Ivalue3 of 99 is passed over because Ivalue is
// present, while "volume" has no Ivalue and uses its Ivalue3 as it stands.
const char* kSizes = R"(<Root>
  <Nodes>
    <Default><Item name="title" Ivalue="20" Bold="YES"/><Item name="row" Ivalue5="33"/></Default>
    <Quote>
      <Item name="price" Ivalue="12" Ivalue3="99" Bold="1"/>
      <Item name="volume" Ivalue3="14" Bold="NO"/>
      <Item name="empty" Ivalue1=""/>
      <Item name="plain" Ivalue="10"/>
    </Quote>
  </Nodes>
  <Rate><IOS>
    <Font em0="1.1" em1="1.2" em2="1.3" em3="1.5" em4="1.6"/>
    <Size em0="1" em1="1" em2="1" em3="2" em4=""/>
  </IOS></Rate>
</Root>)";

// The names join group and item with an underscore, and a further "_Bold" gives the family to use
// when the item is bold.
const char* kFamilies = R"(<Root>
  <Node name="Quote_price" family="Sans Kept"/>
  <Node name="Quote_price_Bold" family="Sans Kept Bold"/>
  <Node name="Quote_plain" family="Missing Family"/>
  <Node name="Quote_volume" family=""/>
</Root>)";

// The set can be changed after the catalog was handed over, which lets a test remove a family and
// check that the next lookup notices.
class InstalledFamilies : public FontFamilyCatalog {
public:
    bool HasFamily(const std::string& family) const override { return installed.count(family) > 0; }
    std::set<std::string> installed{"Sans Kept", "Sans Kept Bold"};
};

class SkinTablesTest : public ::testing::Test {
protected:
    SkinTablesTest() {
        QorUtil::ResetSkinRegistry();
        dir_.write("skin/day/color_set.xml", kDaySkin);
        dir_.write("skin/night/color_set.xml", kNightSkin);
        dir_.write("syscfg/size_set.xml", kSizes);
        dir_.write("syscfg/fontfamily.xml", kFamilies);
    }
    // This also runs when an assertion ends a test early, so a skin chosen there cannot reach a
    // later test in the same process.
    ~SkinTablesTest() override { QorUtil::ResetSkinRegistry(); }
    // The trailing slash matters to callers that append a name directly, as in Home() +
    // "nothing/".
    std::string Home() const { return dir_.path().string() + "/"; }

    platform::test::TempDir dir_{"skins"};
};

// The last argument is the skin's position in the constructor's list. "Default" is asked only when
// the group exists but lacks the item. ColorExist does not follow that fallback, so "text" in
// "Grid" has a colour and still does not exist there.
TEST_F(SkinTablesTest, ColoursFallBackToDefaultAndThenWhite) {
    QorColorSet colors(Home(), {"day"});
    const QorColor white;
    EXPECT_EQ(colors.GetColor("Grid", "line", 0), (QorColor{0.2, 0.4, 0.6, 1}));  // empty opacity: opaque
    EXPECT_EQ(colors.GetColor("Grid", "text", 0), (QorColor{1, 0, 0, 1}));  // from "Default"
    EXPECT_EQ(colors.GetColor("Default", "back", 0), (QorColor{0, 0, 0, 0.5}));
    EXPECT_EQ(colors.GetColor("Grid", "noblue", 0), white);  // skipped: no "B"
    EXPECT_EQ(colors.GetColor("Chart", "text", 0), white);  // no such group, "Default" not asked
    EXPECT_EQ(colors.GetColor("Grid", "line", 1), white);  // no such skin
    EXPECT_TRUE(colors.ColorExist("Grid", "line", 0));
    EXPECT_FALSE(colors.ColorExist("Grid", "text", 0));
    EXPECT_FALSE(colors.ColorExist("Grid", "noblue", 0));
    EXPECT_FALSE(colors.ColorExist("Grid", "line", 5));
}

// "absent" has no file but keeps position 1, so "night" stays at 2. Dropping it would shift the
// later skins and make a stored index pick the wrong one.
TEST_F(SkinTablesTest, AMissingSkinFileKeepsTheIndexesOfTheOthers) {
    QorColorSet colors(Home(), {"day", "absent", "night"});
    ASSERT_EQ(colors.SkinCount(), 3u);
    EXPECT_EQ(colors.GetColor("Grid", "line", 1), QorColor{});
    EXPECT_EQ(colors.GetColor("Grid", "line", 2), (QorColor{0, 1, 0, 1}));
}

TEST_F(SkinTablesTest, TheCurrentSkinIsTheSecondByDefault) {
    QorUtil::SetSkinCfg({{"day", "Day", "#fff", 0}, {"night", "Night", "#000", 1}});
    QorColorSet colors(Home(), {"day", "night"});
    EXPECT_EQ(QorUtil::GetSkinScheme(), 1u);
    EXPECT_EQ(colors.GetColor("Grid", "line"), (QorColor{0, 1, 0, 1}));
    // Both sides are parsed, so only the content has to agree. The numbers stay strings in their 0
    // to 255 form, and the missing Opacity appears as "1".
    EXPECT_EQ(ValueJson::parse(colors.getColorJsonString()),
              ValueJson::parse(R"({"Grid":{"line":{"R":"0","G":"255","B":"0","Opacity":"1"}}})"));
    QorUtil::SetSkinScheme(0);
    EXPECT_TRUE(colors.ColorExist("Grid", "line"));
    EXPECT_NE(colors.getColorJsonString().find(R"("back":{"R":"0","G":"0","B":"0","Opacity":"0.5"})"),
              std::string::npos);
    // Two skins fill the positions 0 and 1, so 2 is past the end and gives an empty text and the
    // default colour.
    QorUtil::SetSkinScheme(2);
    EXPECT_EQ(colors.getColorJsonString(), "");
    EXPECT_EQ(colors.GetColor("Grid", "line"), QorColor{});

    QorColorSet none(Home(), {});
    QorUtil::SetSkinScheme(0);
    EXPECT_EQ(none.getColorJsonString(), "");
}

TEST_F(SkinTablesTest, SizesScaleByTheFourthFactor) {
    QorSizeSet sizes(Home());
    EXPECT_DOUBLE_EQ(sizes.GetFont("Quote", "price"), 18);  // 12 x 1.5
    EXPECT_DOUBLE_EQ(sizes.GetSize("Quote", "price"), 24);
    EXPECT_DOUBLE_EQ(sizes.GetImgSize("Quote", "price"), 0);  // no image factors
    EXPECT_DOUBLE_EQ(sizes.GetFont("Quote", "volume"), 14);  // "Ivalue3" unscaled
    EXPECT_DOUBLE_EQ(sizes.GetFont("Quote", "empty"), 0);
    EXPECT_DOUBLE_EQ(sizes.GetFont("Quote", "title"), 30);  // from "Default"
    EXPECT_DOUBLE_EQ(sizes.GetFont("Chart", "title"), 0);  // no such group
    EXPECT_DOUBLE_EQ(sizes.GetSizeByHeight("Quote", "row"), 33);
    // The font scale is em0, not the em3 that scales the items.
    EXPECT_DOUBLE_EQ(sizes.GetFontScale(), 1.1);
    EXPECT_DOUBLE_EQ(sizes.size_em4, 0);
    EXPECT_TRUE(sizes.isFontBold("Quote", "price"));
    EXPECT_FALSE(sizes.isFontBold("Quote", "volume"));
    EXPECT_FALSE(sizes.isFontBold("Quote", "title"));  // "Default" does not count here
    const auto json = ValueJson::parse(sizes.getSizeJsonString());
    ASSERT_TRUE(json);
    // The item stays in the JSON as an empty object although its only value is empty. "price"
    // below keeps the text of the file, 12, without scaling.
    EXPECT_EQ(*json->find("Quote")->find("empty"), Value(ValueMap()));
    EXPECT_EQ(*json->find("Quote")->find("price")->find("Ivalue"), Value("12"));
}

TEST_F(SkinTablesTest, TheLargePrintFileAndItsAbsence) {
    QorSizeSet sizes(Home());
    sizes.ReLoad(true);  // no large-print file: no items, the factors stay
    EXPECT_DOUBLE_EQ(sizes.GetFont("Quote", "price"), 0);
    EXPECT_DOUBLE_EQ(sizes.font_em3, 1.5);
    dir_.write("syscfg/size_set_big.xml",
               R"(<Root><Nodes><Quote><Item name="price" Ivalue="16"/></Quote></Nodes>)"
               R"(<Rate><IOS><Font em3="2"/></IOS></Rate></Root>)");
    // The file's only factor is the font em3 of 2, so 16 becomes 32. Factors it does not mention
    // keep their earlier values.
    sizes.ReLoad(true);
    EXPECT_DOUBLE_EQ(sizes.GetFont("Quote", "price"), 32);
    EXPECT_DOUBLE_EQ(sizes.size_em3, 2);  // kept from the normal file
}

// A QorFont here is family, size and bold flag. An installed bold family comes with the flag off,
// since the family itself is bold; without it the family is empty and the flag asks for bold. An
// explicit size such as 9 is used unscaled.
TEST_F(SkinTablesTest, FontsComeFromInstalledFamiliesElseTheSystem) {
    QorSizeSet sizes(Home());
    InstalledFamilies families;
    EXPECT_EQ(sizes.GetFont2("Quote", "price"), (QorFont{"", 18, true}));  // no catalog: nothing installed
    sizes.SetFontFamilyCatalog(&families);
    EXPECT_EQ(sizes.GetFont2("Quote", "price"), (QorFont{"Sans Kept Bold", 18, false}));
    EXPECT_EQ(sizes.GetFontWithSize("Quote", "price", 9), (QorFont{"Sans Kept Bold", 9, false}));
    EXPECT_EQ(sizes.GetFont2("Quote", "plain"), (QorFont{"", 15, false}));  // family not installed
    EXPECT_EQ(sizes.GetFont2("Quote", "volume"), (QorFont{"", 14, false}));  // no family entry
    EXPECT_EQ(sizes.GetBoldFont("Quote", "title"), (QorFont{"", 30, true}));
    EXPECT_EQ(sizes.GetBoldFonttWithSize("Quote", "plain", 11), (QorFont{"", 11, false}));
    // "Sans Kept" is still installed, but a bold item does not fall back to its regular family.
    families.installed.erase("Sans Kept Bold");
    EXPECT_EQ(sizes.GetFont2("Quote", "price"), (QorFont{"", 18, true}));
}

TEST_F(SkinTablesTest, SharePairsByEitherCode) {
    dir_.write("config/ahblock.xml", R"(<ProfileOfSystem><Classification>
        <ITEM HKcode="00939" HKsetcode="31" ABcode="601939" ABsetcode="1"/>
        <ITEM HKcode="00998" HKsetcode="31" ABcode="" ABsetcode="1"/>
        <ITEM HKcode="01398" HKsetcode="31" ABcode="601398" ABsetcode="1"/>
        <ITEM HKcode="09999" HKsetcode="31" ABcode="601398" ABsetcode="0"/>
      </Classification></ProfileOfSystem>)");
    // The set codes are passed as numbers but come back as text. A lookup that finds no pair
    // returns an empty optional.
    AHBlockInfo pairs(Home());
    ASSERT_EQ(pairs.ahInfo().size(), 3u);
    EXPECT_EQ(pairs.GetHStock("601398", 1), (std::array<std::string, 2>{"01398", "31"}));  // the first pair
    EXPECT_EQ(pairs.GetABStock("00939", 31), (std::array<std::string, 2>{"601939", "1"}));
    EXPECT_FALSE(pairs.GetHStock("00939", 31));  // only a Hong Kong code
    EXPECT_FALSE(pairs.GetABStock("00998", 31));  // skipped: no A/B code

    // A home without the file gives an empty table.
    AHBlockInfo none(Home() + "nothing/");
    EXPECT_TRUE(none.ahInfo().empty());
}

}  // namespace
}  // namespace bridge::test
