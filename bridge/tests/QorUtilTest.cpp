/*
 * Checks where QorUtil places its home folder and how CreatePath reports its work. Each test owns
 * a temporary home, whose environment decides the paths. CreatePath returns true only when it made
 * the folder now, so false covers both an existing folder and a failure.
 */
#include "bridge/util/QorUtil.h"

#include "testsupport/FileText.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bridge {
namespace {

namespace fs = std::filesystem;

TEST(QorUtilTest, HomeFolderIsHomeDirectlyUnderTheCachesFolder) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const std::string caches = (home / "cache").string();
    EXPECT_EQ(QorUtil::GetUnZipPath(), caches + "/");
    EXPECT_EQ(QorUtil::GetHomePath(), (home / "cache" / "home").string() + "/");
}

TEST(QorUtilTest, HomeFolderFollowsTheEnvironmentOnEveryCall) {
    platform::test::TempHome home;
    // Without the XDG folders the path falls back to .cache under the home. The second check
    // changes the environment in the same process, so a path cached by the first call would fail
    // it.
    EXPECT_EQ(QorUtil::GetHomePath(), (home.path() / ".cache" / "home").string() + "/");
    home.useXdgFolders();
    EXPECT_EQ(QorUtil::GetHomePath(), (home / "cache" / "home").string() + "/");
}

TEST(QorUtilTest, CreatePathMakesEveryLevelOnlyOnce) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const std::string nested = QorUtil::GetHomePath() + "tmp/a/b";
    EXPECT_TRUE(QorUtil::CreatePath(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(fs::is_directory(QorUtil::GetHomePath() + "tmp/a"));
    // An existing folder is left as it is and reported as not created now.
    ASSERT_TRUE(platform::test::writeFile(fs::path(nested) / "kept", "x"));
    EXPECT_FALSE(QorUtil::CreatePath(nested));
    EXPECT_EQ(platform::test::readFile(fs::path(nested) / "kept"), "x");
}

TEST(QorUtilTest, CreatePathRefusesWhatCannotBecomeANewFolder) {
    platform::test::TempHome home;
    const fs::path file = home / "file";
    ASSERT_TRUE(platform::test::writeFile(file, "x"));
    EXPECT_FALSE(QorUtil::CreatePath(""));
    EXPECT_FALSE(QorUtil::CreatePath(file.string()));
    // A regular file cannot have children, so this path fails as well, and the file's text must
    // outlast all three attempts.
    EXPECT_FALSE(QorUtil::CreatePath((file / "below").string()));
    EXPECT_EQ(platform::test::readFile(file), "x");
}

}  // namespace
}  // namespace bridge
