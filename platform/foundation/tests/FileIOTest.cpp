/*
 * Exercises whole-file writes, capped reads, the clearing of leftover temporaries and the setting
 * aside of damaged files, on real files in a TempHome made anew for each scenario. Hooks called
 * just before a rename or move stand in for a crash, an I/O error or a competing process:
 * returning false stops the operation there. Most scenarios then check both the contents and the
 * number of directory entries, since a stray temporary or a lost file shows up in the count.
 */
#include "foundation/FileIO.h"

#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

using namespace platform;
using platform::test::TempHome;

namespace {

// Reads at most 1 MiB. Any failed read gives the marker text, so a file that cannot be read is not
// mistaken for an empty one.
std::string slurp(const std::filesystem::path& p) {
    auto b = FileIO::readFile(p, 1 << 20);
    return b ? toString(*b) : std::string("<missing>");
}

// Counts files, folders and links directly inside the folder, hidden names included, without
// descending. Temporaries begin with a dot and are therefore counted.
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
    // The second text is far shorter than the first, so an overwrite in place without truncation
    // would leave old bytes after it.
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
    // The hook looks at the target from inside the write, which is the one moment when old and new
    // data both exist.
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

    // The same target must still be writable after the failed attempt. The mode 0640 set earlier
    // has to carry over, although the rename puts a different file in its place.
    ASSERT_TRUE(FileIO::writeAtomically(p, std::string("replaced"), ec));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "permissions of the replaced file are kept";
}

// A write cut short before its rename (the process killed) leaves its temporary file; the
// next start clears such files in its own folders, and only those.
TEST(FileIO, StaleTemporariesAreClearedAndNothingElse) {
    TempHome home;
    const auto root = home.path() / "data";
    std::filesystem::create_directories(root / "sub");
    // A temporary file as a write names it, kept by a hard link when the write is cut short.
    FileIO::AtomicWriteHooks cutShort;
    // ZOZ.rtf does not exist yet, so the only regular file in root is the temporary. Linking it
    // into sub keeps its real name and data when the failed write removes the original, and leaves
    // the folder being iterated unchanged.
    cutShort.beforeRename = [&] {
        for (const auto& e : std::filesystem::directory_iterator(root))
            if (e.is_regular_file()) std::filesystem::create_hard_link(e.path(), root / "sub" / e.path().filename());
        return false;
    };
    std::error_code ec;
    EXPECT_FALSE(FileIO::writeAtomically(root / "ZOZ.rtf", std::string("list"), ec, cutShort));
    ASSERT_EQ(entries(root / "sub"), 1u);
    // Taking the name from the link ties isTemporaryName to what a write really produces, not just
    // to names spelled out by hand.
    const std::string stale = std::filesystem::directory_iterator(root / "sub")->path().filename().string();
    EXPECT_TRUE(FileIO::isTemporaryName(stale)) << stale;
    std::ofstream(root / ".ZOZ.rtf.tmp-0a1b2c3d") << "cut short";

    // Apart from ZOZ.rtf itself, each name misses the temporary pattern in one way: no leading
    // dot, capitals in the suffix, seven characters instead of eight, something after the suffix,
    // or no file name before it.
    const char* kept[] = {"ZOZ.rtf",
                          "notes.tmp-abc12345",
                          ".ZOZ.rtf.tmp-ABC12345",
                          ".ZOZ.rtf.tmp-abc1234",
                          ".ZOZ.rtf.tmp-abc12345.bak",
                          ".tmp-abc12345"};
    for (const char* name : kept) std::ofstream(root / name) << "kept";
    // These two names do fit the pattern, so what must protect them is their kind: only regular
    // files are removed, and a link is not followed to judge it.
    std::filesystem::create_directory(root / ".folder.tmp-abc12345");
    std::filesystem::create_symlink(root / "ZOZ.rtf", root / ".link.tmp-abc12345");

    // The two are the linked temporary in sub and the handmade one in root, so the clearing has to
    // descend into subfolders.
    EXPECT_EQ(FileIO::removeStaleTemporaries(root), 2u);
    EXPECT_FALSE(std::filesystem::exists(root / "sub" / stale));
    EXPECT_FALSE(std::filesystem::exists(root / ".ZOZ.rtf.tmp-0a1b2c3d"));
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(root / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(root / ".folder.tmp-abc12345"));
    EXPECT_TRUE(std::filesystem::is_symlink(root / ".link.tmp-abc12345"));
    // A folder that does not exist counts as nothing to clear.
    EXPECT_EQ(FileIO::removeStaleTemporaries(home.path() / "missing"), 0u);
}

TEST(FileIO, WriteIntoMissingFolderFailsCleanly) {
    TempHome home;
    std::error_code ec;
    // The missing parent folder is not created on the way; the caller gets an error instead.
    EXPECT_FALSE(FileIO::writeAtomically(home.path() / "nope" / "f", std::string("x"), ec));
    EXPECT_TRUE(ec);
}

TEST(FileIO, ReadFileHonoursCapAndKind) {
    TempHome home;
    auto p = home.path() / "f";
    std::error_code ec;
    ASSERT_TRUE(FileIO::writeAtomically(p, std::string(100, 'x'), ec));
    // The cap is inclusive: 100 bytes pass a cap of 100 and fail one of 99. An oversized file is
    // refused whole, not cut to the cap.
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
    // From the second pass on, the file exists with the previous mode. Going from 0640 to 0604
    // must drop group read and add read for others, which keeping the old permissions would not
    // do.
    for (unsigned mode : {0600u, 0640u, 0604u}) {
        ASSERT_TRUE(FileIO::writeAtomicallyWithMode(p, bytes, mode, ec)) << ec.message();
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "the umask does not narrow it, the old file does not widen it";
    }
    EXPECT_EQ(slurp(p), text);
    EXPECT_EQ(entries(home.path()), 1u);
}

// A damaged file goes aside under the first free ".corrupt" name, whichever way the file system
// moves it, and never over a file of that name: one there before, one from an earlier damage, or
// one another process makes between the choice of the name and the move.
TEST(FileIO, SetAsideTakesOnlyAFreeNameAndReplacesNothing) {
    namespace fs = std::filesystem;
    // The last row traced: .corrupt is taken, so .corrupt1 is chosen; the racer creates it before
    // the move, the move must refuse to replace it, and the search goes on to .corrupt2.
    const struct Case {
        const char* name;
        std::vector<const char*> taken;  // suffixes whose files are there before
        const char* racer;  // a suffix whose file appears just before its move
        const char* expected;  // where the damaged file ends up
    } cases[] = {
        {"a free name", {}, nullptr, ".corrupt"},
        {"names taken", {".corrupt", ".corrupt1"}, nullptr, ".corrupt2"},
        {"a file made meanwhile", {}, ".corrupt", ".corrupt1"},
        {"made meanwhile after a taken one", {".corrupt"}, ".corrupt1", ".corrupt2"},
    };
    for (const Case& c : cases) {
        // Both ways of moving must give the same names and results, so each case runs with the
        // hook's flag off and on.
        for (bool linkAndUnlink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (linkAndUnlink ? ", by link and unlink" : ", by rename"));
            TempHome home;
            const auto file = home.path() / "hqparam.arch";
            const auto named = [&](const char* suffix) { return fs::path(file.string() + suffix); };
            std::error_code ec;
            ASSERT_TRUE(FileIO::writeAtomically(file, std::string("damaged"), ec));
            for (const char* suffix : c.taken)
                ASSERT_TRUE(FileIO::writeAtomically(named(suffix), std::string("kept ") + suffix, ec));
            FileIO::SetAsideHooks hooks;
            hooks.linkAndUnlink = linkAndUnlink;
            // The hook is called with each name about to be tried. It plants the racer's file only
            // when that name comes up, and returns true so that the move itself has to discover
            // the collision.
            hooks.beforeMove = [&](const fs::path& aside) {
                if (c.racer && aside == named(c.racer) && !fs::exists(aside)) {
                    EXPECT_TRUE(FileIO::writeAtomically(aside, std::string("racer"), ec));
                }
                return true;
            };
            const auto aside = FileIO::setAside(file, ec, hooks);
            ASSERT_TRUE(aside) << ec.message();
            // Running into a taken name on the way is not an error once a free one is found.
            EXPECT_FALSE(ec);
            EXPECT_EQ(*aside, named(c.expected));
            EXPECT_EQ(slurp(*aside), "damaged");
            EXPECT_FALSE(fs::exists(file));
            for (const char* suffix : c.taken) EXPECT_EQ(slurp(named(suffix)), std::string("kept ") + suffix);
            if (c.racer) {
                EXPECT_EQ(slurp(named(c.racer)), "racer");
            }
            // The damaged file under its new name adds one entry and the racer's file another.
            // With one name taken and a racer that makes 1 + 2 = 3.
            EXPECT_EQ(entries(home.path()), c.taken.size() + (c.racer ? 2u : 1u));

            // A second damage of the file written again goes beside the first.
            ASSERT_TRUE(FileIO::writeAtomically(file, std::string("damaged again"), ec));
            // No hook is set here, so nothing interferes. In the first case .corrupt now holds the
            // earlier damage and this one must take another name.
            const auto second = FileIO::setAside(file, ec, {.beforeMove = {}, .linkAndUnlink = linkAndUnlink});
            ASSERT_TRUE(second) << ec.message();
            EXPECT_NE(*second, *aside);
            EXPECT_EQ(slurp(*second), "damaged again");
            EXPECT_EQ(slurp(*aside), "damaged");
        }
    }
}

TEST(FileIO, ASetAsideThatCannotMoveLeavesTheFileWhereItWas) {
    namespace fs = std::filesystem;
    for (bool linkAndUnlink : {false, true}) {
        SCOPED_TRACE(linkAndUnlink ? "by link and unlink" : "by rename");
        TempHome home;
        const auto file = home.path() / "styleparam.arch";
        std::error_code ec;
        ASSERT_TRUE(FileIO::writeAtomically(file, std::string("damaged"), ec));
        // The move fails as an I/O error would.
        FileIO::SetAsideHooks failing{.beforeMove = [](const fs::path&) { return false; },
                                      .linkAndUnlink = linkAndUnlink};
        // A hook returning false ends the attempt with io_error; it must not be treated like a
        // taken name, which would send the search on to the next suffix.
        EXPECT_FALSE(FileIO::setAside(file, ec, failing));
        EXPECT_EQ(ec, std::errc::io_error);
        EXPECT_EQ(slurp(file), "damaged");
        EXPECT_EQ(entries(home.path()), 1u);
        // A file that is not there cannot go aside either.
        EXPECT_FALSE(
            FileIO::setAside(home.path() / "missing.arch", ec, {.beforeMove = {}, .linkAndUnlink = linkAndUnlink}));
        // The error must be the missing file's own, replacing the io_error left in ec by the call
        // before.
        EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
        EXPECT_EQ(entries(home.path()), 1u);
    }
}
