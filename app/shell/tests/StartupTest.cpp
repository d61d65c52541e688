/*
 * Tests the way from a launch to a connecting session, then the parsing of the command line and
 * the saving of window pictures. The launch tests share a pattern: the fixture launches the
 * delegate, waitForUnzip runs until the unpacking is over, and the calls that reached the bridge
 * are read from bridgeLog in their order. The bridge keeps the connection's callback in held, so a
 * test decides when and how the connection ends.
 */
#include "DelegateFixture.h"

#include "shell/HomeUnpacker.h"
#include "shell/ProgramOptions.h"
#include "shell/ScreenCapture.h"

#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWindow>
#include <fstream>
#include <string>
#include <vector>

using namespace etrade;
using namespace shell_test;
namespace fs = std::filesystem;

namespace {

TEST(ResourceStartup, FirstLaunchUnpacksRecordsAndConnectsTheStartupSession) {
    DelegateFixture f;
    f.launch();
    EXPECT_FALSE(f.delegate->sessionmgrPro);  // not before the unpacking finished
    ASSERT_TRUE(f.waitForUnzip());
    const fs::path caches = f.home.caches();
    EXPECT_TRUE(fs::exists(caches / "home/webApp/app/index.html"));
    EXPECT_TRUE(fs::is_directory(caches / "home/tmp"));
    // A new unpacker over the same folder reads the stamp, so the record must outlast the one that
    // did the unpacking.
    EXPECT_EQ(HomeUnpacker(caches, std::nullopt, "").recordedStamp(), "1.0_27");
    EXPECT_EQ(f.bridgeLog, (std::vector<std::string>{"SetWofaFxcpflag 1", "Init 1.00", "ConnectSession 0 300"}));
    EXPECT_EQ(f.bridge->cluster, "300");
}

TEST(ResourceStartup, SecondLaunchSkipsTheUnpackingButStillMakesTmpAndStartsTheCore) {
    DelegateFixture f;
    f.launch();
    ASSERT_TRUE(f.waitForUnzip());
    // The page is the probe: removed here, it would come back if the second launch unpacked again.
    // The tmp folder goes too, to show that it is made even when the unpacking is skipped.
    const fs::path page = f.home.caches() / "home/webApp/app/index.html";
    fs::remove(page);
    fs::remove_all(f.home.caches() / "home/tmp");
    // Ends the first run while the fixture keeps its home folder, as a restart would. The log is
    // emptied so that the three calls counted below belong to the second launch.
    f.delegate.reset();
    f.bridgeLog.clear();

    f.launch();
    ASSERT_TRUE(f.waitForUnzip());
    EXPECT_FALSE(fs::exists(page));  // not unpacked again
    EXPECT_TRUE(fs::is_directory(f.home.caches() / "home/tmp"));
    EXPECT_EQ(f.bridgeLog.size(), 3u);
}

TEST(ResourceStartup, AnUnpackingThatFailedIsTriedAgainAtTheNextLaunch) {
    DelegateFixture f;
    // A file where the archive needs a folder makes the unpacking fail.
    fs::create_directories(f.home.caches() / "home");
    { std::ofstream(f.home.caches() / "home/webApp") << "in the way"; }
    f.launch();
    ASSERT_TRUE(f.waitForUnzip());
    EXPECT_FALSE(fs::exists(f.home.caches() / "home/syscfg/version.plist"));
    EXPECT_EQ(f.bridgeLog.size(), 3u);  // the start-up goes on regardless
    f.delegate.reset();

    // The blocking file is all that the test changes between the launches, so success now shows
    // that the failure was not recorded as done.
    fs::remove(f.home.caches() / "home/webApp");
    f.launch();
    ASSERT_TRUE(f.waitForUnzip());
    EXPECT_TRUE(fs::exists(f.home.caches() / "home/webApp/app/index.html"));
    EXPECT_EQ(HomeUnpacker(f.home.caches(), std::nullopt, "").recordedStamp(), "1.0_27");
}

// The program's way: the login window comes up first, and the core only once it is on screen.
TEST(ResourceStartup, TheCoreCanWaitUntilTheLoginWindowIsOnScreen) {
    DelegateFixture f;
    // Set before launch(), which starts the sequence it alters.
    f.coreAfterLoginShown = true;
    f.launch();
    ASSERT_TRUE(f.waitForUnzip());
    // At this same point the first test already finds all three calls in the log; here the core
    // must still be waiting.
    EXPECT_TRUE(f.bridgeLog.empty());
    EXPECT_FALSE(f.delegate->sessionmgrPro);
    // Read when the core's first call is seen: the exposure and the core's start may both
    // come between two looks, and a window once on screen stays there.
    bool exposedAtStart = false;
    ASSERT_TRUE(runUntil([&] {
        const QWindow* window = f.delegate->loginWin->windowHandle();
        exposedAtStart = window && window->isExposed();
        return !f.bridgeLog.empty();
    }));
    EXPECT_TRUE(exposedAtStart);
    EXPECT_EQ(f.bridgeLog, (std::vector<std::string>{"SetWofaFxcpflag 1", "Init 1.00", "ConnectSession 0 300"}));
}

// What the bridge reports as the address, and what the hub should then hold. No value means the
// hub's address is not written at all, which differs from writing an empty one.
struct ClusterCase {
    const char* reported;
    std::optional<std::string> stored;
};

TEST(ResourceStartup, TheClustersReportGoesToTheHub) {
    const ClusterCase cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"0", std::nullopt},
        {"0,198.51.100.1", "198.51.100.1"},
        {"0,0", std::nullopt},
        {"", ""},
    };
    DelegateFixture f;
    f.launch();
    ASSERT_TRUE(f.waitForUnzip());
    for (const ClusterCase& c : cases) {
        SCOPED_TRACE(c.reported);
        // The marker tells a field left alone from one overwritten with an empty string.
        f.hub().m_strinterip = "untouched";
        f.bridge->internetIP = c.reported;
        // A callback without an error text means the connection succeeded; the next test passes a
        // text to make it fail.
        f.bridge->held->callback(std::nullopt);
        EXPECT_EQ(f.hub().m_strtaapiMacInfo, "mac-info");
        EXPECT_EQ(f.hub().m_strinterip, c.stored.value_or("untouched"));
        EXPECT_EQ(f.bridgeLog.back(), "HQQuit");
    }
}

TEST(ResourceStartup, AFailedConnectionStoresNothingAndKeepsTheSession) {
    // Each failure gets its own fixture, so nothing stored or logged in one round can hide a fault
    // in the next.
    for (const char* failure : {"connection refused", "E_PKickout"}) {
        SCOPED_TRACE(failure);
        DelegateFixture f;
        f.launch();
        ASSERT_TRUE(f.waitForUnzip());
        f.bridge->held->callback(std::string(failure));
        EXPECT_TRUE(f.hub().m_strinterip.empty());
        EXPECT_TRUE(f.hub().m_strtaapiMacInfo.empty());
        // The connect call is still the last one: after a failure no "HQQuit" follows, as it does
        // after a success.
        EXPECT_EQ(f.bridgeLog.back(), "ConnectSession 0 300");
    }
}

TEST(ResourceStartup, ACoreThatDoesNotStartStillConnects) {
    DelegateFixture f;
    // The bridge's start is made to report failure, and the connection must be tried all the same.
    f.bridgeInitResult = false;
    f.launch();
    ASSERT_TRUE(f.waitForUnzip());
    EXPECT_EQ(f.bridgeLog.back(), "ConnectSession 0 300");
}

TEST(ProgramOptionsParse, OptionsAndRefusals) {
    QString error;
    auto ok = ProgramOptions::parse({"etrade", "--appearance", "dark", "--capture", "login", "--capture-file",
                                     "shots/x.png", "--quit-after", "3", "--loopback-reachable"},
                                    error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->appearance, ProgramOptions::Appearance::Dark);
    EXPECT_EQ(ok->capture, CaptureTarget::Login);
    EXPECT_EQ(ok->captureFile, QStringLiteral("shots/x.png"));
    EXPECT_EQ(ok->quitAfterSeconds, 3);
    EXPECT_TRUE(ok->loopbackReachable);
    EXPECT_FALSE(ok->measure);
    auto measured = ProgramOptions::parse({"etrade", "--measure", "--quit-after", "60"}, error);
    ASSERT_TRUE(measured);
    EXPECT_TRUE(measured->measure);

    // Each row breaks one rule: a value missing or not among those allowed, a capture without its
    // file, a time of zero or not a number, an option not known, or measuring combined with a
    // capture.
    const QStringList bad[] = {
        {"etrade", "--appearance"},
        {"etrade", "--appearance", "blue"},
        {"etrade", "--capture", "login"},
        {"etrade", "--capture", "grid", "--capture-file", "a.png"},
        {"etrade", "--quit-after", "0"},
        {"etrade", "--quit-after", "soon"},
        {"etrade", "--unknown"},
        {"etrade", "--capture-file"},
        {"etrade", "--measure", "--capture", "login", "--capture-file", "a.png"},
    };
    for (const QStringList& args : bad) {
        // Cleared for each row, so that a message left by the row before cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(ProgramOptions::parse(args, error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Capture, SavesThePictureOfTheLoginWindowAndOfItsVerificationCode) {
    // The expected size is in pixels of the saved file. The code's picture is enlarged, so its 80
    // by 26 is multiplied by kCodeScale in both directions.
    struct Case {
        ScreenCapture::Target target;
        const char* file;
        QSize size;
    } cases[] = {
        {ScreenCapture::Target::Login, "screens/login.png", QSize(500, 326)},
        {ScreenCapture::Target::Code, "screens/code.png", QSize(80, 26) * ScreenCapture::kCodeScale},
    };
    for (const Case& c : cases) {
        DelegateFixture f;
        f.launch();
        const QString file = QString::fromStdString((f.home.path() / c.file).string());
        // Stays empty until the capture reports, so the wait below can tell "not finished" from
        // "failed".
        std::optional<bool> result;
        ScreenCapture capture(*f.delegate, c.target, file, [&](bool ok) { result = ok; });
        capture.start(50);
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 5000));
        EXPECT_TRUE(*result);
        const QImage image(file);
        EXPECT_EQ(image.size(), c.size) << c.file;
    }
}

// A picture that cannot be written says so, whatever the quote link does; one whose window
// is not there says that, and names a quote link that is down, for which the pages wait.
TEST(Capture, AFailedPictureSaysWhy) {
    DelegateFixture f;
    f.launch();
    // An ordinary file stands where the picture's folder would have to be, so neither the folder
    // nor the picture can be made.
    const fs::path blocker = f.home.path() / "not-a-folder";
    std::ofstream(blocker) << "a file where the folder would go";
    const QString file = QString::fromStdString((blocker / "login.png").string());
    std::optional<bool> result;
    ScreenCapture capture(*f.delegate, ScreenCapture::Target::Login, file, [&](bool ok) { result = ok; });
    capture.start(50);
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(*result);
    // The window is there and only the writing fails, so the text names the file and does not
    // mention the quote link.
    EXPECT_EQ(capture.failure(), QStringLiteral("cannot write %1").arg(file));

    // What a capture still waiting says when the program's time runs out (the terminal prints
    // it then): with no quote server to answer, the link is named first.
    ScreenCapture waiting(*f.delegate, ScreenCapture::Target::Main, file, {});
    // This capture was never started, so its reason has to come from the present state and not
    // from a finished attempt.
    const QString why = waiting.failure();
    EXPECT_TRUE(why.startsWith(QStringLiteral("the quote link is down"))) << why.toStdString();
    EXPECT_TRUE(why.endsWith(QStringLiteral("(what the picture waits for did not come)"))) << why.toStdString();
}

}  // namespace
