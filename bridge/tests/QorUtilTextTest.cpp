/*
 * Checks the text helpers: both Base64 interfaces, account masking, run parameters,
 * transliteration, GBK conversion and packed texts. The Base64 vectors go through the allocating
 * functions and the buffer-based coder alike, so the two must agree. Tests that touch the profile
 * or write files first redirect the home folder, because the paths come from the environment.
 */
#include "bridge/util/Base64Coder.h"
#include "bridge/util/QorUtil.h"

#include "ChineseText.h"
#include "QuoteBytes.h"

#include "appcore/ZipBase64.h"
#include "testsupport/FileText.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bridge::test {
namespace {

struct Base64Case {
    const char* plain;
    const char* encoded;
};

// RFC 4648, section 10.
constexpr Base64Case kRfcVectors[] = {{"", ""},
                                      {"f", "Zg=="},
                                      {"fo", "Zm8="},
                                      {"foo", "Zm9v"},
                                      {"foob", "Zm9vYg=="},
                                      {"fooba", "Zm9vYmE="},
                                      {"foobar", "Zm9vYmFy"}};

std::vector<std::uint8_t> BytesOfText(std::string_view text) { return {text.begin(), text.end()}; }

TEST(QorUtilTextTest, Base64FollowsTheRfcVectors) {
    for (const Base64Case& c : kRfcVectors) {
        SCOPED_TRACE(c.plain);
        const std::size_t n = std::strlen(c.plain);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.plain);
        EXPECT_EQ(Base64EncodeAlloc(data, n), c.encoded);
        EXPECT_EQ(Base64DecodeAlloc(c.encoded), BytesOfText(c.plain));

        // The longest encoded vector has 8 characters plus the closing zero, so 16 bytes suffice.
        // Encode writes that zero but does not count it in its result.
        char out[16];
        EXPECT_EQ(CBase64Coder::Encode(data, static_cast<int>(n), out), static_cast<int>(std::strlen(c.encoded)));
        EXPECT_STREQ(out, c.encoded);
        std::string text = c.encoded;
        text.push_back('\0');
        std::uint8_t decoded[16];
        const int got = CBase64Coder::Decode(text.data(), static_cast<int>(std::strlen(c.encoded)), decoded);
        // Only the first got bytes are compared, as the rest of the array is uninitialised; for
        // the empty vector the range is empty.
        EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + got), BytesOfText(c.plain));
    }
}

TEST(QorUtilTextTest, Base64EdgeCases) {
    // The coder drops blanks and line breaks before decoding; fewer than four characters give 0.
    char broken[] = "Zm9v\r\nYm Fy\0";
    std::uint8_t out[16];
    // Eleven characters go in; without the two line-break characters and the blank, eight remain,
    // which make two groups of three bytes.
    EXPECT_EQ(CBase64Coder::Decode(broken, static_cast<int>(std::strlen(broken)), out), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "foobar");
    char shortText[] = "Zm9\0";
    EXPECT_EQ(CBase64Coder::Decode(shortText, 3, out), 0);
    EXPECT_EQ(CBase64Coder::DecodeChar('/'), 63);
    // '*' gives the same 63 as '/', so the value alone does not show which character was read.
    EXPECT_EQ(CBase64Coder::DecodeChar('*'), 63);
    EXPECT_TRUE(CBase64Coder::IsBase64Char('='));
    EXPECT_FALSE(CBase64Coder::IsBase64Char('\n'));
    // The allocating decoder ignores a tail shorter than a group.
    EXPECT_EQ(Base64DecodeAlloc("Zm9vYg"), BytesOfText("foo"));
    EXPECT_TRUE(Base64DecodeAlloc("Zm9").empty());
    char empty[1] = {'x'};
    EXPECT_EQ(CBase64Coder::Encode(nullptr, 0, empty), 0);
    // The buffer starts as 'x', which proves that Encode writes the closing zero even for null
    // data of length 0.
    EXPECT_EQ(empty[0], '\0');
}

TEST(QorUtilTextTest, AccountTitlesAreMasked) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const std::string account = "123456789012";
    // Three characters stay, the next four become stars, and the rest from index 7, "89012",
    // follows.
    EXPECT_EQ(QorUtil::FormatAccountTitle(account, 3, 4), "123****89012");
    EXPECT_EQ(QorUtil::FormatAccountTitle("12", 3, 4), "12");
    EXPECT_EQ(QorUtil::FormatAccountTitle(account, 8, 4), "12345678****");
    // 10 + 4 exceeds the 12 characters, yet all four stars are written, so the title is longer
    // than the account.
    EXPECT_EQ(QorUtil::FormatAccountTitle(account, 10, 4), "1234567890****");
}

TEST(QorUtilTextTest, AccountTitlesShowTheProfilesLastCharacters) {
    platform::test::TempHome home;
    home.useXdgFolders();
    std::filesystem::create_directories(QorUtil::GetHomePath() + "syscfg");
    ASSERT_TRUE(
        platform::test::writeFile(QorUtil::GetHomePath() + "syscfg/qscfg.ini", "[Frame]\r\nJYACCSTARLASTSHOW=2\r\n"));
    // The profile's 2 limits the tail to the last two characters, "12" instead of "89012".
    EXPECT_EQ(QorUtil::FormatAccountTitle("123456789012", 3, 4), "123****12");
}

TEST(QorUtilTextTest, RunParametersAndDigits) {
    // The first matching name wins, so the later "b:3" is ignored. A part with two colons or none
    // yields no value.
    EXPECT_EQ(QorUtil::GetRunParamValue("b", "a:1;b:2;b:3"), std::optional<std::string>("2"));
    EXPECT_EQ(QorUtil::GetRunParamValue("b", "b:2:3"), std::nullopt);
    EXPECT_EQ(QorUtil::GetRunParamValue("c", "a:1;c"), std::nullopt);
    EXPECT_EQ(QorUtil::GetRunParamValue("", ":x"), std::optional<std::string>("x"));
    // Empty text and digits outside ASCII pass too, so true does not promise a usable ASCII
    // number.
    for (const char* yes : {"", "13800000000", "\xd9\xa1\xd9\xa2"}) EXPECT_TRUE(QorUtil::isPhoneNum(yes)) << yes;
    for (const char* no : {"138-0000", "138 0000", "1a"}) EXPECT_FALSE(QorUtil::isPhoneNum(no)) << no;
}

TEST(QorUtilTextTest, TransliterationToLatinWithoutMarks) {
    // The first flag, when true, leaves out the change to Latin letters; the second, when true,
    // keeps the marks. With both true the text is unchanged.
    EXPECT_EQ(QorUtil::transform("中文", false, false), "zhong wen");
    EXPECT_EQ(QorUtil::transform("中文", false, true), "zhōng wén");
    EXPECT_EQ(QorUtil::transform("café", true, false), "cafe");
    EXPECT_EQ(QorUtil::transform("中文", true, true), "中文");
}

TEST(QorUtilTextTest, GbkTextsInBuffersAndFiles) {
    std::array<char, 4> buf{};
    buf.fill('x');
    QorUtil::GetGBKStr(kChineseUtf8, buf);  // four GBK bytes: cut to one character and a zero
    // The buffer was filled with 'x', so both trailing zeros come from the call: half of the
    // second character is never left behind.
    EXPECT_EQ(std::string(buf.data(), 4), std::string("\xd6\xd0\0\0", 4));
    std::array<char, 5> room{};
    QorUtil::GetGBKStr(kChineseUtf8, room);
    EXPECT_STREQ(room.data(), kChineseGbk);
    QorUtil::GetGBKStr("", room);
    EXPECT_EQ(room[0], '\0');

    platform::test::TempHome home;
    home.useXdgFolders();
    const std::string path = QorUtil::GetUnZipPath() + "gbk.txt";
    std::filesystem::create_directories(QorUtil::GetUnZipPath());
    ASSERT_TRUE(QorUtil::WriteFileAsGBK(path, kChineseUtf8));
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    // One line feed is added after the text; binary reading keeps the comparison exact.
    EXPECT_EQ(written.str(), std::string(kChineseGbk) + "\n");
    EXPECT_FALSE(QorUtil::WriteFileAsGBK(path, "a\xf0\x9f\x98\x80"));  // no GBK form: not written as if whole
    EXPECT_FALSE(QorUtil::WriteFileAsGBK("", "a"));
    EXPECT_FALSE(QorUtil::WriteFileAsGBK(path, ""));
}

TEST(QorUtilTextTest, PackedTextsAndShortKeys) {
    // The packed bytes are GBK while the result is UTF-8, so unpacking includes a conversion.
    EXPECT_EQ(QorUtil::ChangeZipBase64ToStr(ZipBase64Encode(kChineseGbk)), std::optional<std::string>(kChineseUtf8));
    EXPECT_EQ(QorUtil::ChangeZipBase64ToStr("not packed"), std::nullopt);
    EXPECT_EQ(QorUtil::ChangeZipBase64ToStr(""), std::nullopt);

    const Value::Array out = QorUtil::DPYDTransform(
        Value::Array{Dict({{"Zaf3", 1.5}, {"BkType", 2}, {"Other", 1}}), Dict({}), Value("not a dictionary")});
    // Elements that are empty or no dictionary become empty dictionaries, so positions still match
    // the input. Unknown keys such as "Other" are dropped.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], Dict({{"BT", 2}, {"Z3", 1.5}}));
    EXPECT_EQ(out[1], Value(ValueMap()));
    EXPECT_EQ(out[2], Value(ValueMap()));
}

}  // namespace
}  // namespace bridge::test
