/*
 * Checks the reading and writing of ini settings by section and key, in the default file under the
 * home folder or in a named file. Text is passed in as UTF-8 and converted to the encoding asked
 * for, while one form fills a caller's buffer with the file's own bytes. An empty stored value
 * reads like an absent one, so a default takes its place. The settings object is shared by the
 * whole process, yet each test has a fresh home, so the default path has to follow the current
 * home.
 */
#include "bridge/util/QorQsCfg.h"

#include "bridge/util/QorUtil.h"
#include "testsupport/FileText.h"
#include "testsupport/TempHome.h"

#include "ChineseText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace bridge {
namespace {

namespace fs = std::filesystem;

using test::kChineseGbk;
using test::kChineseUtf8;

class QorQsCfgTest : public ::testing::Test {
protected:
    // The folders are redirected first, because GetHomePath is then expected to point into the
    // temporary home. The syscfg folder has to exist before any write, since SetValue fails when
    // the folder is missing.
    void SetUp() override {
        home_.useXdgFolders();
        fs::create_directories(QorUtil::GetHomePath() + "syscfg");
    }

    // Returns the raw bytes on disk, which lets a test tell GBK from UTF-8 without going through
    // the code under test.
    std::string FileBytes() const { return platform::test::readFile(QorQsCfg::DefaultFile()); }

    platform::test::TempHome home_;
    // This reference is bound before SetUp runs, so the shared object exists before the home
    // folder is redirected.
    QorQsCfg& cfg_ = QorQsCfg::sharedInstance();
};

TEST_F(QorQsCfgTest, SharedInstanceIsOne) { EXPECT_EQ(&QorQsCfg::sharedInstance(), &cfg_); }

TEST_F(QorQsCfgTest, DefaultFileIsQsCfgInTheHomeFolder) {
    EXPECT_EQ(QorQsCfg::DefaultFile(), QorUtil::GetHomePath() + "syscfg/qscfg.ini");
}

TEST_F(QorQsCfgTest, AbsentValuesGiveNothingOrTheDefault) {
    ASSERT_TRUE(platform::test::writeFile(QorQsCfg::DefaultFile(), "[Frame]\nshown=1\nempty=\n"));
    EXPECT_EQ(cfg_.GetValue("Frame", "shown", StringEncoding::UTF8), "1");
    EXPECT_EQ(cfg_.GetValue("Frame", "missing", StringEncoding::UTF8), std::nullopt);
    // "empty=" is in the file, but it gives no value, just like a key that is not there.
    EXPECT_EQ(cfg_.GetValue("Frame", "empty", StringEncoding::UTF8), std::nullopt);
    EXPECT_EQ(cfg_.GetValue("Other", "shown", StringEncoding::UTF8), std::nullopt);
    EXPECT_EQ(cfg_.GetValue("", "shown", StringEncoding::UTF8), std::nullopt);
    EXPECT_EQ(cfg_.GetValue("Frame", "", StringEncoding::UTF8), std::nullopt);

    EXPECT_EQ(cfg_.GetValueKeyDefauleEncoding("Frame", "shown", "9", StringEncoding::UTF8), "1");
    EXPECT_EQ(cfg_.GetValueKeyDefauleEncoding("Frame", "missing", "9", StringEncoding::UTF8), "9");
    EXPECT_EQ(cfg_.GetValueKeyDefauleEncoding("Frame", "empty", "9", StringEncoding::UTF8), "9");
    // Without a default the answer is empty text, so this form always has a string to return here.
    EXPECT_EQ(cfg_.GetValueKeyDefauleEncoding("Frame", "missing", std::nullopt, StringEncoding::UTF8), "");
    EXPECT_EQ(cfg_.GetValueKeyDefauleEncoding("", "shown", "9", StringEncoding::UTF8), "9");
}

// SetUp makes the folder but no file, so this is the state of a first start. An empty file name is
// treated the same way.
TEST_F(QorQsCfgTest, MissingFileReadsAsAbsent) {
    EXPECT_EQ(cfg_.GetValue("Frame", "shown", StringEncoding::UTF8), std::nullopt);
    EXPECT_EQ(cfg_.GetValueDomainKeyEncoding("", "Frame", "shown", StringEncoding::UTF8), std::nullopt);
    EXPECT_EQ(cfg_.GetValue((home_ / "none.ini").string(), "Frame", "shown", "d", StringEncoding::UTF8), "d");
}

// The limit counts bytes and includes the 255th: the first value comes back whole, and the second,
// of 259 bytes, loses exactly "tail". Both writes still report success.
TEST_F(QorQsCfgTest, ValuesAreCutTo255Bytes) {
    const std::string exact(255, 'a');
    const std::string longer = std::string(255, 'b') + "tail";
    ASSERT_TRUE(cfg_.SetValue("Public", "exact", exact, StringEncoding::UTF8));
    ASSERT_TRUE(cfg_.SetValue("Public", "longer", longer, StringEncoding::UTF8));
    EXPECT_EQ(cfg_.GetValue("Public", "exact", StringEncoding::UTF8), exact);
    EXPECT_EQ(cfg_.GetValue("Public", "longer", StringEncoding::UTF8), std::string(255, 'b'));
}

TEST_F(QorQsCfgTest, GB18030ValuesAreStoredAsGbkBytesAndReadBack) {
    ASSERT_TRUE(cfg_.SetValue("Frame", "name", kChineseUtf8, StringEncoding::GB18030));
    EXPECT_NE(FileBytes().find(std::string("name=") + kChineseGbk), std::string::npos);
    EXPECT_EQ(cfg_.GetValue("Frame", "name", StringEncoding::GB18030), kChineseUtf8);
    // GBK bytes are no UTF-8.
    EXPECT_EQ(cfg_.GetValue("Frame", "name", StringEncoding::UTF8), std::nullopt);
}

TEST_F(QorQsCfgTest, OtherEncodingsStoreUtf8AsItIs) {
    ASSERT_TRUE(cfg_.SetValue("Frame", "name", kChineseUtf8, StringEncoding::UTF8));
    EXPECT_NE(FileBytes().find(std::string("name=") + kChineseUtf8), std::string::npos);
    EXPECT_EQ(cfg_.GetValue("Frame", "name", StringEncoding::UTF8), kChineseUtf8);
}

TEST_F(QorQsCfgTest, CharacterOutsideGbkIsKeptWhole) {
    // A character GBK cannot hold is not silently cut off with everything after it.
    const std::string value = std::string("a\xf0\x9f\x98\x80") + kChineseUtf8;
    ASSERT_TRUE(cfg_.SetValue("Frame", "name", value, StringEncoding::GB18030));
    EXPECT_EQ(cfg_.GetValue("Frame", "name", StringEncoding::GB18030), value);
}

TEST_F(QorQsCfgTest, SetValueNeedsEveryArgumentAndReportsTheWrite) {
    EXPECT_FALSE(cfg_.SetValue("Frame", "key", std::nullopt, StringEncoding::UTF8));
    EXPECT_FALSE(cfg_.SetValue("", "key", "v", StringEncoding::UTF8));
    EXPECT_FALSE(cfg_.SetValue("Frame", "", "v", StringEncoding::UTF8));
    EXPECT_FALSE(cfg_.SetValue("", "Frame", "key", "v", StringEncoding::UTF8));
    // This must stand before the first successful write below: the refused calls may not even
    // create the file.
    EXPECT_FALSE(fs::exists(QorQsCfg::DefaultFile()));

    // Empty text is a legal value to write, unlike a missing one. It reaches the file as "key="
    // but reads back as absent.
    EXPECT_TRUE(cfg_.SetValue("Frame", "key", "", StringEncoding::UTF8));
    EXPECT_NE(FileBytes().find("key="), std::string::npos);
    EXPECT_EQ(cfg_.GetValue("Frame", "key", StringEncoding::UTF8), std::nullopt);

    // A value the profile layer refuses (it would split into another entry) is no success.
    EXPECT_FALSE(cfg_.SetValue("Frame", "key", "a\nInjected=1", StringEncoding::UTF8));
    // Had the line break been written, "Injected=1" would now be an entry of its own in the
    // section.
    EXPECT_EQ(cfg_.GetValue("Frame", "Injected", StringEncoding::UTF8), std::nullopt);
    // Nor is a file that cannot be written.
    EXPECT_FALSE(cfg_.SetValue((home_ / "no/such/folder.ini").string(), "Frame", "key", "v", StringEncoding::UTF8));
}

TEST_F(QorQsCfgTest, NamedFileFormsReadAndWriteThatFile) {
    const std::string file = (home_ / "breedtype.ini").string();
    // The form with a leading file name takes file, section, key and value. Writing creates the
    // file if needed and leaves the default file alone, as the last check shows.
    ASSERT_TRUE(cfg_.SetValue(file, "TYPE", "5", "1", StringEncoding::UTF8));
    EXPECT_EQ(cfg_.GetValueDomainKeyEncoding(file, "TYPE", "5", StringEncoding::UTF8), "1");
    EXPECT_EQ(cfg_.GetValue(file, "TYPE", "6", "0", StringEncoding::UTF8), "0");
    EXPECT_FALSE(fs::exists(QorQsCfg::DefaultFile()));
}

TEST_F(QorQsCfgTest, BufferFormHoldsTheFilesOwnBytes) {
    ASSERT_TRUE(cfg_.SetValue("Frame", "name", kChineseUtf8, StringEncoding::GB18030));
    const std::string file = QorQsCfg::DefaultFile();
    char buffer[16];
    // The filling makes a missing terminator visible: the zero that ends the comparison below has
    // to come from the call.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    cfg_.GetValue(file, "Frame", "name", "d", buffer);
    EXPECT_STREQ(buffer, kChineseGbk);

    // The default goes in as GBK.
    cfg_.GetValue(file, "Frame", "missing", kChineseUtf8, buffer);
    // The default arrives as UTF-8 and is converted, so the buffer holds the same kind of bytes
    // whether the key was found or not.
    EXPECT_STREQ(buffer, kChineseGbk);
    cfg_.GetValue(file, "Frame", "missing", std::nullopt, buffer);
    EXPECT_STREQ(buffer, "");

    // Cut to the buffer with its zero; without a file the buffer is only cleared.
    char small[3];
    // The size comes from the array itself. Of three bytes, two are text and the last is kept for
    // the zero.
    cfg_.GetValue(file, "Frame", "name", "d", small);
    EXPECT_EQ(std::string(small, 2), std::string(kChineseGbk, 2));
    EXPECT_EQ(small[2], '\0');
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    cfg_.GetValue("", "Frame", "name", "d", buffer);
    // All 16 bytes are compared, not just the text up to the first zero. The default "d" is not
    // used when no file is named.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
}

}  // namespace
}  // namespace bridge
