#include "foundation/FileIO.h"

#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;
using platform::test::TempHome;

namespace {

std::string slurp(const std::filesystem::path& p) {
    auto b = FileIO::readFile(p, 1 << 20);
    return b ? toString(*b) : std::string("<missing>");
}

size_t entries(const std::filesystem::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

TEST(FileIO, AtomicWriteReplacesWholeFile) {
    TempHome home;
    auto p = home.path() / "settings.archive";
    std::error_code ec;
    ASSERT_TRUE(FileIO::writeAtomically(p, std::string(10000, 'o'), ec)) << ec.message();
    ASSERT_TRUE(FileIO::writeAtomically(p, std::string("new"), ec)) << ec.message();
    EXPECT_EQ(slurp(p), "new");
    EXPECT_EQ(entries(home.path()), 1u) << "no temporary file left behind";
}

TEST(FileIO, FailureBeforeRenameLeavesOldFileIntact) {
    TempHome home;
    auto p = home.path() / "settings.archive";
    std::error_code ec;
    ASSERT_TRUE(FileIO::writeAtomically(p, std::string("old contents"), ec));
    ::chmod(p.c_str(), 0640);

    bool hookRan = false;
    FileIO::AtomicWriteHooks failing;
    failing.beforeRename = [&] {
        hookRan = true;
        // The new data is complete on disk at this point, but not yet visible.
        EXPECT_EQ(slurp(p), "old contents");
        return false;
    };
    EXPECT_FALSE(FileIO::writeAtomically(p, std::string("new contents that never land"), ec, failing));
    EXPECT_TRUE(hookRan);
    EXPECT_TRUE(ec);
    EXPECT_EQ(slurp(p), "old contents");
    EXPECT_EQ(entries(home.path()), 1u) << "temporary file removed on failure";

    ASSERT_TRUE(FileIO::writeAtomically(p, std::string("replaced"), ec));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "permissions of the replaced file are kept";
}

TEST(FileIO, WriteIntoMissingFolderFailsCleanly) {
    TempHome home;
    std::error_code ec;
    EXPECT_FALSE(FileIO::writeAtomically(home.path() / "nope" / "f", std::string("x"), ec));
    EXPECT_TRUE(ec);
}

TEST(FileIO, ReadFileHonoursCapAndKind) {
    TempHome home;
    auto p = home.path() / "f";
    std::error_code ec;
    ASSERT_TRUE(FileIO::writeAtomically(p, std::string(100, 'x'), ec));
    EXPECT_TRUE(FileIO::readFile(p, 100));
    EXPECT_FALSE(FileIO::readFile(p, 99, ec));
    EXPECT_EQ(ec, std::errc::file_too_large);
    EXPECT_FALSE(FileIO::readFile(home.path(), 1000, ec)) << "a folder is not a file";
    EXPECT_FALSE(FileIO::readFile(home.path() / "missing", 1000, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(FileIO, AGivenModeHoldsForNewAndReplacedFiles) {
    TempHome home;
    auto p = home.path() / "profile.ini";
    std::error_code ec;
    const std::string text = "[a]\r\n";
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (unsigned mode : {0600u, 0640u, 0604u}) {
        ASSERT_TRUE(FileIO::writeAtomicallyWithMode(p, bytes, mode, ec)) << ec.message();
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "the umask does not narrow it, the old file does not widen it";
    }
    EXPECT_EQ(slurp(p), text);
    EXPECT_EQ(entries(home.path()), 1u);
}
