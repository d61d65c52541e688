/*
 * Checks how SkinLook turns skin settings into Qt colours, fonts and images, including what it
 * gives when a family or picture is missing. The size tables and the picture are real files
 * written into a temporary home.
 */
#include "shell/SkinLook.h"

#include "bridge/util/QorSizeSet.h"
#include "bridge/util/QorUtil.h"
#include "testsupport/TempHome.h"
#include "uitestsupport/QtTestApp.h"

#include <QFontDatabase>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace etrade {
namespace {

TEST(SkinLookTest, ColoursAndFontsAsQtBuildsThem) {
    platform::ui::test::app();
    EXPECT_EQ(SkinLook::color({0.2, 0.4, 0.6, 0.5}), QColor::fromRgbF(0.2F, 0.4F, 0.6F, 0.5F));
    EXPECT_EQ(SkinLook::color({}), QColor(Qt::white));

    // An empty family name means the system's general font, while size and weight still come from
    // the request.
    const QFont system = SkinLook::font({"", 18, true});
    EXPECT_EQ(system.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_DOUBLE_EQ(system.pointSizeF(), 18);
    EXPECT_TRUE(system.bold());
}

TEST(SkinLookTest, TheSizeTableFallsBackWhenAFamilyIsNotInstalled) {
    platform::ui::test::app();
    platform::test::TempHome home;
    const std::filesystem::path dir = home / "tables";
    std::filesystem::create_directories(dir / "syscfg");
    std::ofstream(dir / "syscfg/size_set.xml")
        << R"(<Root><Nodes><Quote><Item name="price" Ivalue="12" Bold="1"/></Quote></Nodes>)"
           R"(<Rate><IOS><Font em3="1.5"/></IOS></Rate></Root>)";
    // The plain and the _Bold name both lead to a missing family, so the fallback is reached
    // whichever is looked up.
    std::ofstream(dir / "syscfg/fontfamily.xml")
        << R"(<Root><Node name="Quote_price" family="No Such Family 42"/>)"
           R"(<Node name="Quote_price_Bold" family="No Such Family 42"/></Root>)";
    bridge::QorSizeSet sizes(dir.string() + "/");
    SkinFontFamilies families;
    sizes.SetFontFamilyCatalog(&families);
    EXPECT_FALSE(families.HasFamily("No Such Family 42"));
    const QFont font = SkinLook::font(sizes.GetFont2("Quote", "price"));
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // The table's 12 times the em3 factor 1.5 gives 18; falling back changes the family but
    // neither size nor weight.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 18);
    EXPECT_TRUE(font.bold());
}

TEST(SkinLookTest, SkinImagesOfTheCurrentSkin) {
    platform::ui::test::app();
    platform::test::TempHome home;
    home.useXdgFolders();
    // The skin registry is shared by the whole process: it is emptied before use and again at the
    // end, so no skin passes between tests.
    bridge::QorUtil::ResetSkinRegistry();
    bridge::QorUtil::SetSkinCfg({{"day", "", "", 0}});
    bridge::QorUtil::SetSkinScheme(0);
    // Asked before the file exists, then again after saving: the first miss must not be
    // remembered.
    EXPECT_TRUE(SkinLook::GetQorSkinImg2("icons", "up").isNull());
    const std::string folder = bridge::QorUtil::GetHomePath() + "skin/day/icons";
    std::filesystem::create_directories(folder);
    // Unequal sides would show width and height being swapped.
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/up.png")));
    const QImage loaded = SkinLook::GetQorSkinImg2("icons", "up");
    EXPECT_EQ(loaded.size(), QSize(3, 2));
    bridge::QorUtil::ResetSkinRegistry();
}

}  // namespace
}  // namespace etrade
