/*
 * Exercises QorUtil's static helpers against a temporary home: skin and web paths, the skin
 * registry, cache deletion, the bound phone, model names and the cipher wrappers. The fixture
 * redirects the home folder and clears the registry around each test, since that registry outlives
 * a single fixture. Tests that need files write them below the paths QorUtil itself reports, then
 * ask QorUtil again and compare.
 */
#include "bridge/util/QorUtil.h"
#include "bridge/util/WebDataCleaner.h"

#include "foundation/PropertyList.h"
#include "foundation/ResourceLocator.h"
#include "testsupport/FileText.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bridge::test {
namespace {

namespace fs = std::filesystem;

// Parent folders come first because a file cannot be written into a folder that does not exist. A
// folder failure throws, so false means the write itself failed.
bool WriteWithFolders(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    return platform::test::writeFile(path, text);
}

// Shares the caller's vector by reference, so cleaner calls and the core callback land in one list
// that shows their relative order. The vector must outlive the cleaner.
class RecordingCleaner : public WebDataCleaner {
public:
    explicit RecordingCleaner(std::vector<std::string>& steps) : steps_(steps) {}
    void DeleteAllCookies() override { steps_.push_back("cookies"); }
    void RemoveAllCachedResponses() override { steps_.push_back("responses"); }

private:
    std::vector<std::string>& steps_;
};

class QorUtilSkinsTest : public ::testing::Test {
protected:
    QorUtilSkinsTest() {
        home_.useXdgFolders();
        QorUtil::ResetSkinRegistry();
    }
    // The body runs before home_ is destroyed, so the last reset still happens with the temporary
    // home in place.
    ~QorUtilSkinsTest() override { QorUtil::ResetSkinRegistry(); }

    platform::test::TempHome home_;
};

TEST_F(QorUtilSkinsTest, SkinAndWebFoldersFollowTheFlag) {
    // GetHomePath ends in a slash, so the folder name is appended directly; the resource path
    // below has none and needs "/skin".
    EXPECT_EQ(QorUtil::GetSkinPath(), QorUtil::GetHomePath() + "skin");
    EXPECT_EQ(QorUtil::GetWebPath(), QorUtil::GetHomePath() + "webApp/app");
    QorUtil::SetUseDocumentPath(false);
    // The program's own resources: their folder "home" holds the skins and the web pages.
    const std::string resources = (platform::ResourceLocator::root() / "home").string();
    EXPECT_EQ(QorUtil::GetSkinPath(), resources + "/skin");
    EXPECT_EQ(QorUtil::GetWebPath(), resources + "/webApp/app");
}

TEST_F(QorUtilSkinsTest, TheSkinRegistry) {
    EXPECT_FALSE(QorUtil::GetAllSkinCfg());
    EXPECT_FALSE(QorUtil::GetSkinCfg(0));
    EXPECT_FALSE(QorUtil::GetQorSkinImg2("icons", "up"));
    EXPECT_EQ(QorUtil::GetSkinScheme(), 1u);
    // Position and last number agree in both entries, so index 1 means "night" by either.
    QorUtil::SetSkinCfg({{"day", "Day", "#fff", 0}, {"night", "Night", "#000", 1}});
    EXPECT_EQ(QorUtil::GetAllSkinCfg()->size(), 2u);
    EXPECT_EQ(QorUtil::GetSkinCfg(1)->folderName, "night");
    EXPECT_FALSE(QorUtil::GetSkinCfg(2));

    // The registry is filled now, yet the image file is absent, so the lookup still gives nothing.
    EXPECT_FALSE(QorUtil::GetQorSkinImg2("icons", "up"));
    ASSERT_TRUE(WriteWithFolders(QorUtil::GetHomePath() + "skin/night/icons/up.png", "png"));
    EXPECT_EQ(QorUtil::GetQorSkinImg2("icons", "up"), QorUtil::GetHomePath() + "skin/night/icons/up.png");
    QorUtil::SetSkinScheme(0);
    // Scheme 0 looks in the "day" folder only; the file under "night" is no fallback.
    EXPECT_FALSE(QorUtil::GetQorSkinImg2("icons", "up"));
}

TEST_F(QorUtilSkinsTest, DeleteCacheRunsEveryStepInOrder) {
    ASSERT_TRUE(WriteWithFolders(QorUtil::GetHomePath() + "tmp/a.txt", "a"));
    ASSERT_TRUE(WriteWithFolders(QorUtil::GetHomePath() + "syscfg/keep.ini", "k"));
    std::vector<std::string> steps;
    RecordingCleaner cleaner(steps);
    QorUtil::deleteCache(&cleaner, [&steps] { steps.push_back("core"); });  // "log" is missing
    EXPECT_FALSE(fs::exists(QorUtil::GetHomePath() + "tmp"));
    // Only tmp goes; settings under syscfg must survive a cache deletion.
    EXPECT_TRUE(fs::exists(QorUtil::GetHomePath() + "syscfg/keep.ini"));
    EXPECT_EQ(steps, (std::vector<std::string>{"cookies", "responses", "core"}));
}

TEST_F(QorUtilSkinsTest, BoundPhoneFromTheUserPlist) {
    EXPECT_EQ(QorUtil::GetBindPhone(), "");
    const std::string path = QorUtil::GetUnZipPath() + "controllercustomsetting_userdata.plist";
    fs::create_directories(QorUtil::GetUnZipPath());
    std::error_code error;
    ASSERT_TRUE(platform::PropertyList::writeFile(path, platform::PlistValue::Dict{{"other", "x"}},
                                                  platform::PlistFormat::Xml, error));
    // A missing file, a missing key and an unreadable plist all give the same empty text, so
    // callers cannot tell them apart.
    EXPECT_EQ(QorUtil::GetBindPhone(), "");
    ASSERT_TRUE(platform::PropertyList::writeFile(path, platform::PlistValue::Dict{{"bindphone", "13800001111"}},
                                                  platform::PlistFormat::Xml, error));
    EXPECT_EQ(QorUtil::GetBindPhone(), "13800001111");
    ASSERT_TRUE(platform::test::writeFile(path, "not a plist"));
    EXPECT_EQ(QorUtil::GetBindPhone(), "");
}

TEST_F(QorUtilSkinsTest, ModelNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone1,1", "iPhone2G"},
        {"iPhone3,3", "iPhone4"},
        {"iPhone10,6", "iPhoneX"},
        {"iPhone12,8", "iPhoneSE2"},
        {"iPad2,6", "iPadMini1G"},
        {"iPad5,2", "iPadMini4(LTE)"},
        {"iPad8,8", "iPadPro12.9inch3ndgen"},
        {"x86_64", "iPhoneSimulator"},
        {"aarch64", "aarch64"},
        {"odd|name;x", "oddnamex"},
        {"", "unknow"},
    };
    // Unlisted names such as "aarch64" come back unchanged, "|" and ";" are dropped, and an empty
    // name gives "unknow".
    for (const auto& [machine, model] : cases) EXPECT_EQ(QorUtil::iphoneType(machine), model) << machine;
    EXPECT_FALSE(QorUtil::iphoneType().empty());
}

TEST_F(QorUtilSkinsTest, FixedAnswersAndKernelTexts) {
    EXPECT_EQ(QorUtil::getWifiName(), "unknown");
    EXPECT_EQ(QorUtil::GetUUID(), "MACUUID");
    EXPECT_FLOAT_EQ(QorUtil::GetMacOSSystemVersion(), 10.0F);
    EXPECT_EQ(QorUtil::getSysInfo2(1), "Linux");
    EXPECT_FALSE(QorUtil::getSysInfo2(10).empty());
    EXPECT_EQ(QorUtil::getSysInfo2(2), "");
}

TEST_F(QorUtilSkinsTest, CipherWrappers) {
    // The published DES test vector (FIPS 81 style): key 133457799BBCDFF1.
    const std::string key = "\x13\x34\x57\x79\x9B\xBC\xDF\xF1";
    const std::string plain = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
    // Eight bytes give 16 lowercase hex digits, so a full block gets no extra padding block.
    EXPECT_EQ(QorUtil::DesEncrypt(plain, key), "85e813540f0ab405");
    EXPECT_EQ(QorUtil::DesDecrypt(std::string("85e813540f0ab405"), key), plain);
    EXPECT_FALSE(QorUtil::DesEncrypt(std::nullopt, "abcdefgh"));
    EXPECT_FALSE(QorUtil::DesDecrypt(std::nullopt, "abcdefgh"));

    EXPECT_FALSE(QorUtil::BlowfishCrypto(""));
    const auto token = QorUtil::BlowfishCrypto("13800001111");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 32u);  // "13800001111_end" and a zero byte: 16 bytes
    // The token's hex digits are uppercase, unlike those of DesEncrypt.
    EXPECT_EQ(token->find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace bridge::test
