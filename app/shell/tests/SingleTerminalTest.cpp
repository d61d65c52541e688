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
