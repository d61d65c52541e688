// One terminal per user folder: a second start on the same home is told and refused; another
// home, or the same one once the first has ended, starts.
#include "shell/SingleTerminal.h"

#include "foundation/StandardPaths.h"
#include "testsupport/TempHome.h"
#include "ui/Alert.h"
#include "uitestsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace etrade;

namespace {

TEST(SingleTerminal, ASecondStartOnOneHomeIsToldAndRefused) {
    platform::ui::test::app();
    platform::ui::ScriptedAlertSink alerts;
    std::optional<SingleTerminal::Claim> first;
    {
        platform::test::TempHome home;
        home.useXdgFolders();
        EXPECT_EQ(SingleTerminal::folder(), platform::StandardPaths::applicationSupport() / "vemo_macosx");
        first = SingleTerminal::claim();
        ASSERT_TRUE(first->lock);
        EXPECT_FALSE(first->refused);
        EXPECT_TRUE(alerts.shown().empty());

        const SingleTerminal::Claim second = SingleTerminal::claim();
        EXPECT_TRUE(second.refused);
        EXPECT_FALSE(second.lock);
        ASSERT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(alerts.shown()[0].text, SingleTerminal::refusalText(SingleTerminal::folder()));
        EXPECT_TRUE(alerts.shown()[0].text.contains(QString::fromStdString(SingleTerminal::folder().string())));

        {
            platform::test::TempHome other;  // a home of its own: a terminal of its own
            const SingleTerminal::Claim elsewhere = SingleTerminal::claim();
            EXPECT_TRUE(elsewhere.lock);
            EXPECT_FALSE(elsewhere.refused);
        }

        first.reset();  // the first terminal ends; its lock file stays behind
        EXPECT_TRUE(std::filesystem::exists(SingleTerminal::folder() / SingleTerminal::kLockName));
        const SingleTerminal::Claim next = SingleTerminal::claim();
        EXPECT_TRUE(next.lock);
        EXPECT_FALSE(next.refused);
        EXPECT_EQ(alerts.shown().size(), 1u);
    }
}

// A save cut short (the terminal killed between its write and its rename) leaves a temporary
// file; the next start clears them in every folder the terminal saves in, but a start that is
// refused touches nothing: the running terminal may be writing one.
TEST(SingleTerminal, AStartClearsTheTemporaryFilesOfSavesCutShort) {
    platform::ui::test::app();
    platform::ui::ScriptedAlertSink alerts;
    platform::test::TempHome home;
    home.useXdgFolders();
    const auto folders = SingleTerminal::ownFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], SingleTerminal::folder());
    // Left by a run ended long ago: old enough in the folders the hold does not cover.
    const auto plant = [&](const std::string& name) {
        std::vector<std::filesystem::path> made;
        for (const auto& folder : folders) {
            std::filesystem::create_directories(folder / "sub");
            made.push_back(folder / "sub" / name);
            std::ofstream(made.back()) << "cut short";
            std::filesystem::last_write_time(made.back(),
                                             std::filesystem::file_time_type::clock::now() -
                                                 SingleTerminal::kUnheldTemporaryAge - std::chrono::seconds(60));
        }
        return made;
    };
    const auto stale = plant(".ZOZ.rtf.tmp-k3m9x2ab");
    std::ofstream(SingleTerminal::folder() / "ZOZ.rtf") << "the list";

    std::optional<SingleTerminal::Claim> first = SingleTerminal::claim();
    ASSERT_TRUE(first->lock);
    for (const auto& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(SingleTerminal::folder() / "ZOZ.rtf"));

    const auto writing = plant(".ZOZ.rtf.tmp-p0q1r2s3");
    EXPECT_TRUE(SingleTerminal::claim().refused);
    for (const auto& file : writing) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

// Two terminals with data folders of their own share the configuration and documents folders,
// which neither's hold covers: a start removes no save the other has under way there, while
// its own folder is cleared whatever the age.
TEST(SingleTerminal, AStartLeavesASaveUnderWayInASharedFolder) {
    platform::ui::test::app();
    platform::ui::ScriptedAlertSink alerts;
    platform::test::TempHome home;
    home.useXdgFolders();
    const auto folders = SingleTerminal::ownFolders();
    ASSERT_EQ(folders.size(), 3u);
    std::vector<std::filesystem::path> writing;
    for (const auto& folder : folders) {
        std::filesystem::create_directories(folder);
        writing.push_back(folder / ".hqparam.arch.tmp-w1r2i3t4");
        std::ofstream(writing.back()) << "being written";
    }
    const SingleTerminal::Claim claim = SingleTerminal::claim();
    ASSERT_TRUE(claim.lock);
    EXPECT_FALSE(std::filesystem::exists(writing[0]));  // the held folder: no one else writes there
    EXPECT_TRUE(std::filesystem::exists(writing[1])) << writing[1];
    EXPECT_TRUE(std::filesystem::exists(writing[2])) << writing[2];
}

// Two terminals on one home with data folders of their own share the documents folder, or the
// configuration folder: the first holds the accounts' records (the owed requests, written
// whole by each terminal from what it holds), the second the settings. The second start is
// told which folder and refused; once the first has ended it starts.
// NOLINTBEGIN(concurrency-mt-unsafe): the environment is set before the test starts a thread
TEST(SingleTerminal, ASecondStartSharingAnotherFolderIsToldAndRefused) {
    platform::ui::test::app();
    platform::ui::ScriptedAlertSink alerts;
    const struct {
        const char* shared;  // the variable both terminals keep
        const char* own;  // the other variable, the second's own
        std::size_t folder;  // the shared one among ownFolders
    } cases[] = {
        {"XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", 1},
        {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shared);
        platform::test::TempHome home;
        home.useXdgFolders();
        ::setenv("XDG_DOCUMENTS_DIR", (home / "docs").c_str(), 1);
        std::optional<SingleTerminal::Claim> first = SingleTerminal::claim();
        ASSERT_TRUE(first->lock);
        ASSERT_FALSE(first->refused);
        const std::filesystem::path shared = SingleTerminal::ownFolders()[c.folder];
        const std::filesystem::path firstData = SingleTerminal::folder();
        const std::size_t before = alerts.shown().size();

        ::setenv("XDG_DATA_HOME", (home / "data2").c_str(), 1);
        ::setenv(c.own, (home / "own2").c_str(), 1);
        ASSERT_NE(SingleTerminal::folder(), firstData);
        EXPECT_EQ(SingleTerminal::ownFolders()[c.folder], shared);
        std::optional<SingleTerminal::Claim> second = SingleTerminal::claim();
        EXPECT_TRUE(second->refused);
        EXPECT_FALSE(second->lock);
        EXPECT_TRUE(second->others.empty());
        ASSERT_EQ(alerts.shown().size(), before + 1);
        EXPECT_EQ(alerts.shown().back().text, SingleTerminal::refusalText(shared));

        first.reset();
        second = SingleTerminal::claim();
        EXPECT_FALSE(second->refused);
        EXPECT_TRUE(second->lock);
        EXPECT_EQ(alerts.shown().size(), before + 1);
    }
}

// The configuration folder set to the data folder is one folder, held once: the start goes on.
TEST(SingleTerminal, OneFolderNamedTwiceIsHeldOnce) {
    platform::ui::test::app();
    platform::ui::ScriptedAlertSink alerts;
    platform::test::TempHome home;
    home.useXdgFolders();
    ::setenv("XDG_CONFIG_HOME", (home / "data").c_str(), 1);
    const auto folders = SingleTerminal::ownFolders();
    ASSERT_EQ(folders[0], folders[2]);
    const SingleTerminal::Claim claim = SingleTerminal::claim();
    EXPECT_TRUE(claim.lock);
    EXPECT_FALSE(claim.refused);
    EXPECT_EQ(claim.others.size(), 1u);
    EXPECT_TRUE(alerts.shown().empty());
}
// NOLINTEND(concurrency-mt-unsafe)

TEST(SingleTerminal, AHomeThatCannotBeLockedDoesNotStopTheStart) {
    platform::ui::test::app();
    platform::ui::ScriptedAlertSink alerts;
    platform::test::TempHome home;
    home.useXdgFolders();
    // A plain file where the data folder goes: no lock file can be made in it.
    std::filesystem::create_directories(platform::StandardPaths::applicationSupport());
    std::ofstream(SingleTerminal::folder()) << "not a folder";
    const SingleTerminal::Claim claim = SingleTerminal::claim();
    EXPECT_FALSE(claim.lock);
    EXPECT_FALSE(claim.refused);
    EXPECT_TRUE(alerts.shown().empty());
}

}  // namespace
