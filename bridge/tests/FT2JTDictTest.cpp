#include "bridge/util/FT2JTDict.h"
#include "bridge/util/QorUtil.h"

#include "testsupport/TempDir.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace bridge::test {
namespace {

// GBK: 國 87F8, 国 B9FA, 東 967C, 东 B6AB, 车 B3B5, 車 DC87.
const std::string kGuoTrad = "\x87\xf8", kGuo = "\xb9\xfa", kDongTrad = "\x96\x7c", kDong = "\xb6\xab";
const std::string kChe = "\xb3\xb5", kCheTrad = "\xdc\x87";

TEST(FT2JTDictTest, LoadsLinesOfTwoCharactersAndKeepsTheFirstOfAConflict) {
    platform::test::TempDir dir;
    const std::string file = kGuoTrad + kGuo + "\r\n" +  // used
        kDongTrad + kDong + "\n" +  // five bytes: used
        kCheTrad + "\r\n" +  // too short
        "AB" + kGuo + "\r\n" +  // same simplified character again
        kCheTrad + kChe + "xyzw\r\n" +  // longer than seven bytes
        kCheTrad + kChe;  // four bytes at the end, no line end
    FT2JTDict dict;
    std::ostringstream conflicts;
    dict.LoadFT2JTDict(dir.write("FT2JT.dat", file), conflicts);
    EXPECT_EQ(conflicts.str(), "有冲突:AB" + kGuo + "\n");
    EXPECT_EQ(dict.ConvertJT2FTText(kGuo + "a" + kDong + kChe), kGuoTrad + "a" + kDongTrad + kChe);
    // A second load does nothing, even with another file.
    dict.LoadFT2JTDict(dir.write("other.dat", kCheTrad + kChe + "\r\n"), conflicts);
    EXPECT_EQ(dict.ConvertJT2FTText(kChe), kChe);

    const std::uint8_t ff[2] = {0xff, 0xff};
    std::uint8_t out[2];
    EXPECT_FALSE(dict.ConvertJT2FTChar(ff, out));
    EXPECT_EQ(dict.ConvertJT2FTText(kGuo + "\xb9"), kGuoTrad);  // a lone lead byte ends the text
}

TEST(FT2JTDictTest, QorUtilConvertsThroughTheHomesTable) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const std::string homeDict = QorUtil::GetHomePath() + "misc/FT2JT.dat";
    std::filesystem::create_directories(QorUtil::GetHomePath() + "misc");
    { std::ofstream(homeDict, std::ios::binary) << kGuoTrad + kGuo + "\r\n"; }
    QorUtil::InitJTFTDict();
    EXPECT_EQ(QorUtil::JT2FT("中国ab"), std::optional<std::string>("中國ab"));
    EXPECT_EQ(QorUtil::JT2FT(""), std::nullopt);
    EXPECT_EQ(QorUtil::JT2FT("\xf0\x9f\x98\x80"), std::nullopt);  // no GBK form
    EXPECT_EQ(QorUtil::F("国"), "国");
    QorUtil::SetFTFlag(true);
    EXPECT_TRUE(QorUtil::GetFTFlag());
    EXPECT_EQ(QorUtil::F("国"), "國");
    QorUtil::SetFTFlag(false);
    EXPECT_EQ(QorUtil::GetMarketDes("1", 31), std::optional<std::string>("香港主板"));
}

}  // namespace
}  // namespace bridge::test
