#include "DelegateFixture.h"

#include "shell/DamagedSettings.h"
#include "shell/EULogin.h"
#include "shell/MainViewPanes.h"

#include "net/ReachabilityMonitor.h"
#include "records/gridCellInfoForCache.h"
#include "records/localCache.h"

#include "foundation/FileIO.h"
#include "foundation/ResourceLocator.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/FileText.h"
#include "ui/Alert.h"
#include "uikit/FileErrorText.h"
#include "uitestsupport/ManagerHandsTheKeysOn.h"
#include "uitestsupport/StrayInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace etrade;
using namespace shell_test;
namespace fs = std::filesystem;

namespace {

// The message boxes on screen.
std::vector<QMessageBox*> visibleBoxes() {
    std::vector<QMessageBox*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown.push_back(box);
    return shown;
}

// Two files a start cannot use, told in its notice: settings that do not decode, and a
// remembered login that is there but cannot be read while `blocked` lives.
void spoilSettingsAndLogin(const localCache& cache, std::optional<platform::test::BlockedPath>& blocked) {
    std::error_code error;
    ASSERT_TRUE(
        platform::FileIO::writeAtomically(cache.localhqparamcachefile(), std::string("bplist00\x01 cut"), error));
    ASSERT_TRUE(platform::FileIO::writeAtomically(cache.logincachefile(), std::string("bplist00"), error));
    blocked.emplace(platform::test::BlockedPath::unreadableFile(cache.logincachefile()));
}

TEST(Launch, MakesTheConnectionsAndTheHubInOrderAndShowsTheLoginWindow) {
    DelegateFixture f;
    f.launch();
    EXPECT_EQ(f.created,
              (std::vector<std::string>{"quote connection", "trade connection", "data hub with quote with trade"}));
    ASSERT_TRUE(f.hub().clientinfos);
    EXPECT_FALSE(f.hub().clientinfos->m_bonlyinithqinfo);  // quote settings, then the client's
    EXPECT_EQ(f.hub().clientinfos->m_nQsbs, 32);  // from the sample eTrade.xml

    ShellWindow& login = *f.delegate->loginWin;
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(login.windowTitle(), QStringLiteral("鸿屿证券网上交易"));
    EXPECT_EQ(login.geometry(), QRect(470, 287, 500, 326));  // centred on 1440 by 900
    EXPECT_FALSE(login.isModal());
    EXPECT_TRUE(f.login().bshowFlag());
    EXPECT_EQ(f.delegate->sysStatWin->size(), QSize(300, 150));
    EXPECT_EQ(f.delegate->sysConfigWin->size(), QSize(500, 320));
    EXPECT_FALSE(f.delegate->sysStatWin->isVisible());
    EXPECT_FALSE(f.delegate->sysConfigWin->isVisible());
    EXPECT_FALSE(f.delegate->qorwindow);
    EXPECT_TRUE(f.delegate->controllerProtocalCenter.empty());
}

// The status line under the form has a strip of its own below the box, tall enough for its
// line with room under it: its text does not sit on the window's bottom edge as if cut off.
TEST(Launch, TheLoginWindowsStatusLineHasRoomBelowIt) {
    DelegateFixture f;
    f.launch();
    ShellWindow& login = *f.delegate->loginWin;
    const auto* tips = login.findChild<QLabel*>(QStringLiteral("showTips"));
    const auto* box = login.findChild<QFrame*>(QStringLiteral("tradeBox"));
    ASSERT_NE(tips, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_GT(tips->mapTo(&login, QPoint(0, 0)).y(), box->mapTo(&login, QPoint(0, box->height() - 1)).y());
    // The line is centred in its strip; where the glyphs of a prompt it shows end.
    const QFontMetrics metrics(tips->font());
    const int top = tips->mapTo(&login, QPoint(0, 0)).y();
    const int baseline = top + (tips->height() - metrics.height()) / 2 + metrics.ascent();
    const QRect glyphs = metrics.tightBoundingRect(QStringLiteral("请输入资金账号信息")).translated(0, baseline);
    EXPECT_GE(glyphs.top(), top);
    EXPECT_GE(login.height() - 1 - glyphs.bottom(), 4) << "glyphs end at " << glyphs.bottom();
}

TEST(Launch, LoginWindowPlacementCountsFromTheScreenSizeOnly) {
    DelegateFixture f;
    f.screen = QRect(1920, 0, 1024, 768);  // a second screen: its origin is not added
    f.launch();
    EXPECT_EQ(f.delegate->loginWin->geometry().topLeft(), QPoint(262, 221));
}

TEST(Launch, ReadsTheServiceEntriesOfTheSampleDictionary) {
    DelegateFixture f;
    f.launch();
    ASSERT_EQ(f.delegate->serviceInfoArray.size(), 4u);
    EXPECT_EQ(f.delegate->serviceInfoArray[0].find("Name")->toText(), "服务首页");
    EXPECT_EQ(f.delegate->serviceInfoArray[2].find("Name")->toText(), "");
}

TEST(Launch, MissingDictionaryLeavesTheServiceEntriesEmpty) {
    DelegateFixture f;
    const fs::path resources = f.home.path() / "resources";
    fs::create_directories(resources);
    fs::copy_file(*platform::ResourceLocator::path("eTrade", "xml"), resources / "eTrade.xml");
    platform::ResourceLocator::setRoot(resources);
    f.launch();
    platform::ResourceLocator::setRoot({});
    EXPECT_TRUE(f.delegate->serviceInfoArray.empty());
}

TEST(Launch, CopiesTheQuoteParametersIntoTheHub) {
    struct Case {
        bool autocheck;
        std::int32_t lockMinutes;
        float expectedLock;
    };
    for (const Case c : {Case{true, 0, 1.0f}, Case{false, 5, 5.0f}}) {
        SCOPED_TRACE(c.lockMinutes);
        DelegateFixture f;
        HqParamInfo stored;
        stored.strversion = "1.0";  // this build's: the search flag is kept as stored
        stored.bautocheckfast = c.autocheck;
        stored.njylockspan = c.lockMinutes;
        stored.nhqrefreshspan = 7;
        stored.nsortrefreshspan = 12;
        localCache::initLoginInfo("HYZQ")->SaveHqParamInfo(&stored);
        f.launch();
        const ClientInfo& client = *f.hub().clientinfos;
        EXPECT_EQ(client.localhqsites->bfindbest, c.autocheck);
        EXPECT_EQ(client.localjysites->bfindbest, c.autocheck);
        EXPECT_EQ(f.hub().refreshTime, 7.0f);
        EXPECT_EQ(f.hub().sortRefreshTime, 12.0f);
        EXPECT_EQ(f.hub().njylockspan, c.expectedLock);
    }
}

// Settings files that do not decode, found at start-up: one notice over the login window
// names where each was kept, and the start goes on with the defaults.
TEST(Launch, DamagedSettingsFilesAreToldOnceWithWhereTheyWereKept) {
    platform::ui::ScriptedAlertSink alerts;
    DelegateFixture f;
    auto cache = localCache::initLoginInfo("HYZQ");
    for (const std::string& file : {cache->localhqparamcachefile(), cache->httpproxyinfoparamcachefile()}) {
        std::error_code error;
        ASSERT_TRUE(platform::FileIO::writeAtomically(file, std::string("bplist00\x01 cut short"), error));
    }
    f.launch();
    ASSERT_EQ(alerts.shown().size(), 1u);
    const auto& told = alerts.shown()[0];
    EXPECT_TRUE(told.notice);
    for (const std::string& file : {cache->localhqparamcachefile(), cache->httpproxyinfoparamcachefile()}) {
        EXPECT_TRUE(told.text.contains(QString::fromStdString(file + ".corrupt"))) << told.text.toStdString();
        EXPECT_TRUE(fs::exists(file + ".corrupt"));
    }
    EXPECT_EQ(told.text,
              DamagedSettings::text({{cache->localhqparamcachefile() + ".corrupt", true},
                                     {cache->httpproxyinfoparamcachefile() + ".corrupt", true}}));
    EXPECT_TRUE(told.text.contains(QStringLiteral("默认值")));
    EXPECT_TRUE(cache->loadHqParamInfo());  // the defaults, saved in its place

    f.delegate->showLogin();  // the settings read again: nothing more to tell
    EXPECT_EQ(alerts.shown().size(), 1u);
}

// A settings file that cannot be read is told in the same notice as a damaged one, with its
// reason, and stays where it is, byte for byte.
TEST(Launch, AnUnreadableSettingsFileIsToldWithItsReasonAndLeftAsItIs) {
    platform::ui::ScriptedAlertSink alerts;
    DelegateFixture f;
    auto cache = localCache::initLoginInfo("HYZQ");
    HttpProxyInfo proxy;
    proxy.httpProxyUsername = "mine";
    ASSERT_TRUE(cache->SaveHttpProxyInfo(&proxy));
    const std::string proxyFile = cache->httpproxyinfoparamcachefile();
    const std::string bytes = platform::test::readFile(proxyFile);
    std::error_code error;
    ASSERT_TRUE(
        platform::FileIO::writeAtomically(cache->localhqparamcachefile(), std::string("bplist00\x01 cut"), error));
    {
        const auto blocked = platform::test::BlockedPath::unreadableInPlace(proxyFile);
        SCOPED_TRACE(blocked.description());
        f.launch();
        ASSERT_EQ(alerts.shown().size(), 1u);
        const auto& told = alerts.shown()[0];
        const std::error_code why = std::make_error_code(blocked.how() == platform::test::BlockedPath::How::WrongKind
                                                             ? std::errc::is_a_directory
                                                             : std::errc::permission_denied);
        // In the program's words, as the text around it: not the system's.
        const QString reason = FileErrorText::reason(why);
        EXPECT_EQ(told.text.toStdString(),
                  DamagedSettings::text(
                      {{cache->localhqparamcachefile() + ".corrupt", true}, {proxyFile, false, reason.toStdString()}})
                      .toStdString());
        EXPECT_TRUE(told.text.contains(QString::fromStdString(proxyFile))) << told.text.toStdString();
        EXPECT_TRUE(told.text.contains(QStringLiteral("（%1）").arg(reason))) << told.text.toStdString();
        EXPECT_FALSE(told.text.contains(QString::fromStdString(why.message()))) << told.text.toStdString();
        f.delegate->showLogin();  // read again: nothing more to tell
        EXPECT_EQ(alerts.shown().size(), 1u);
    }
    EXPECT_EQ(platform::test::readFile(proxyFile), bytes);
}

// The notice over the login window stands within it, however long the paths it names.
TEST(Launch, TheDamagedSettingsNoticeStandsWithinTheLoginWindow) {
    DelegateFixture f;
    auto cache = localCache::initLoginInfo("HYZQ");
    for (const std::string& file : {cache->localhqparamcachefile(), cache->gridcellparamcachefile()}) {
        std::error_code error;
        ASSERT_TRUE(platform::FileIO::writeAtomically(file, std::string("bplist00\x01 cut short"), error));
    }
    f.launch();
    QMessageBox* notice = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) notice = box;
    ASSERT_NE(notice, nullptr);
    const QRect login = f.delegate->loginWin->frameGeometry();
    const QRect box = notice->frameGeometry();
    EXPECT_TRUE(box.left() >= login.left() && box.right() <= login.right())
        << "notice " << box.x() << "+" << box.width() << " over the login window " << login.x() << "+" << login.width();
    EXPECT_TRUE(notice->text().contains(QString::fromStdString(cache->gridcellparamcachefile() + ".corrupt")));
    notice->close();
}

// The start's notice stands in front of the login window with the keys, even once that window
// is shown again for the login: Return answers the notice and nothing behind it, and a file
// found damaged later joins it rather than stacking a second box over it.
TEST(Launch, TheStartNoticeHasTheKeysAndTellsLaterFilesInTheSameBox) {
    DelegateFixture f;
    auto cache = localCache::initLoginInfo("HYZQ");
    const auto damage = [](const std::string& file) {
        std::error_code error;
        fs::create_directories(fs::path(file).parent_path(), error);
        ASSERT_TRUE(platform::FileIO::writeAtomically(file, std::string("bplist00\x01 cut short"), error));
    };
    for (const std::string& file : {cache->localhqparamcachefile(), cache->httpproxyinfoparamcachefile()}) damage(file);
    f.launch();
    ASSERT_EQ(visibleBoxes().size(), 1u);
    const QPointer<QMessageBox> notice = visibleBoxes().front();
    // As once the quotes have started: the login window shown again, for the trade login.
    f.delegate->loginWin->showWithModality(Qt::ApplicationModal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 1000));

    // A file the login reads, found damaged while the notice is up.
    auto later = localCache::initLoginInfo("HYZQ");
    damage(later->gridcellparamcachefile());
    gridCellInfoForCache columns;
    (void)later->loadGridcCellInfo(columns);
    EXPECT_TRUE(DamagedSettings::tell(*later, f.delegate->loginWin.get()));
    ASSERT_EQ(visibleBoxes().size(), 1u) << "one box";
    for (const std::string& file :
         {cache->localhqparamcachefile(), cache->httpproxyinfoparamcachefile(), later->gridcellparamcachefile()})
        EXPECT_TRUE(notice->text().contains(QString::fromStdString(file + ".corrupt"))) << notice->text().toStdString();

    const std::string tips = f.delegate->loginWin->findChild<EULogin*>()->tips().toStdString();
    platform::ui::ScriptedAlertSink behind;
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull() || !notice->isVisible(); }, 1000));
    EXPECT_TRUE(behind.shown().empty()) << behind.shown().front().text.toStdString();
    EXPECT_EQ(f.delegate->loginWin->findChild<EULogin*>()->tips().toStdString(), tips)
        << "the login window did not take Return";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == f.delegate->loginWin.get(); }, 1000));
}

// The start's notice (the settings could not be read, nor the remembered login: both in one
// box) has the keys, with and without a window manager, so that Return answers it and not the
// login window behind; once it has gone the keys are in the empty account field, and what the
// user types goes there, not into the password or the code.
TEST(Launch, TheStartNoticeTakesTheKeysThenTheAccountFieldHasThem) {
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "with a window manager" : "without one");
        DelegateFixture f;
        auto cache = localCache::initLoginInfo("HYZQ");
        std::optional<platform::test::BlockedPath> blocked;
        ASSERT_NO_FATAL_FAILURE(spoilSettingsAndLogin(*cache, blocked));
        SCOPED_TRACE(blocked->description());
        f.launch();
        ShellWindow* login = f.delegate->loginWin.get();
        EULogin* view = login->findChild<EULogin*>();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(visibleBoxes().size(), 1u);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QMessageBox*>(QApplication::activeWindow()); }, 1000))
            << "the notice has the keys";
        const QPointer<QWidget> front = QApplication::activeWindow();
        if (windowManager) new platform::ui::test::ManagerHandsTheKeysOn(front, login);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return front.isNull() || !front->isVisible(); }, 1000));
        EXPECT_TRUE(visibleBoxes().empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == login; }, 1000));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10000001"));
        EXPECT_EQ(view->account_Combobox->currentText(), QStringLiteral("10000001"));
        EXPECT_EQ(view->password_Text->text(), QString());
        EXPECT_EQ(view->yz_Text->text(), QString());
        login->hide();
    }
}

namespace {

// A watch list whose file was found damaged and moved aside.
class DamagedWatchList final : public WatchList {
public:
    explicit DamagedWatchList(std::string kept) : kept_(std::move(kept)) {}
    void readData() override {}
    std::optional<FileTrouble> takeFileTrouble() override {
        return std::exchange(told_, true) ? std::nullopt : std::optional<FileTrouble>(FileTrouble{true, kept_});
    }

private:
    std::string kept_;
    bool told_ = false;
};

}  // namespace

// The user's files a start cannot use (settings that do not decode, a remembered login that
// cannot be read, a watch list moved aside) are told in one box, which goes over the main window
// when it takes the login window's place: not a box each, stacked there at once.
TEST(Launch, TheFilesAStartCannotUseAreToldInOneBox) {
    DelegateFixture f;
    auto cache = localCache::initLoginInfo("HYZQ");
    std::optional<platform::test::BlockedPath> blocked;
    ASSERT_NO_FATAL_FAILURE(spoilSettingsAndLogin(*cache, blocked));
    SCOPED_TRACE(blocked->description());
    const std::string loginFile = cache->logincachefile();
    const std::string watchList = (f.home.path() / "ZOZ.rtf.corrupt").string();
    ShellMakers parts = f.parts();
    parts.mainView.watchList = [watchList] { return std::make_unique<DamagedWatchList>(watchList); };
    f.delegate = std::make_unique<qorMacAppDelegate>(f.loop, std::move(parts), f.options(), f.center);
    f.delegate->applicationDidFinishLaunching();
    ASSERT_EQ(visibleBoxes().size(), 1u);
    const QPointer<QMessageBox> notice = visibleBoxes().front();
    f.delegate->afterInit();
    QWidget* main = f.delegate->qorwindow.get();
    ASSERT_TRUE(main && main->isVisible());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return notice && notice->text().contains(QString::fromStdString(watchList)); }, 1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice && notice->parentWidget() == main; }, 1000));
    ASSERT_EQ(visibleBoxes().size(), 1u) << "one box";
    ASSERT_FALSE(notice.isNull());
    for (const std::string& file : {cache->localhqparamcachefile() + ".corrupt", loginFile, watchList})
        EXPECT_TRUE(notice->text().contains(QString::fromStdString(file))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("自选股文件已损坏"))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("记住的账号无法读取"))) << notice->text().toStdString();
    notice->close();
    main->hide();
}

// A notice the login leaves over the login window ("记住账号" not saved) as the main window takes
// its place: it stands over the main window, in front, with the keys, not behind it unseen.
TEST(Launch, ANoticeOverTheLoginWindowMovesOverTheMainWindowThatFollowsIt) {
    DelegateFixture f;
    f.launch();
    ASSERT_TRUE(f.delegate->loginWin->isVisible());
    const QPointer<QWidget> notice = platform::ui::Alert::notice(
        platform::ui::Alert::kTitle, QStringLiteral("“记住账号”未能保存。"), f.delegate->loginWin.get());
    ASSERT_FALSE(notice.isNull());
    f.delegate->afterInit();
    QWidget* main = f.delegate->qorwindow.get();
    ASSERT_TRUE(main && main->isVisible());
    EXPECT_FALSE(f.delegate->loginWin->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice && notice->parentWidget() == main; }, 1000));
    ASSERT_FALSE(notice.isNull());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 1000));
    EXPECT_TRUE(main->frameGeometry().contains(notice->frameGeometry().center()))
        << "notice at " << notice->x() << "," << notice->y() << " " << notice->width() << "x" << notice->height()
        << ", main window " << main->x() << "," << main->y() << " " << main->width() << "x" << main->height();
    notice->close();
    main->hide();
}

TEST(Launch, ReachabilitySetsTheHubsNetworkState) {
    DelegateFixture f;
    f.routeUp = false;
    f.launch();
    EXPECT_EQ(f.hub().netStat.load(), 0);
    EXPECT_EQ(f.delegate->nowStatus, 0);
    f.routeUp = true;
    f.delegate->hostReach->check();
    EXPECT_EQ(f.hub().netStat.load(), 1);
    EXPECT_EQ(f.delegate->nowStatus, 1);
    // Another monitor's notice is not this delegate's business.
    f.center.post(platform::ReachabilityMonitor::kReachabilityChangedNotification, &f);
    f.routeUp = false;
    f.center.post(platform::ReachabilityMonitor::kReachabilityChangedNotification, &f);
    EXPECT_EQ(f.hub().netStat.load(), 1);
}

TEST(Launch, LoopbackCountsAsReachableWhenTheSettingSaysSo) {
    DelegateFixture f;
    f.loopbackReachable = true;
    f.routeUp = false;
    f.launch();
    EXPECT_EQ(f.hub().netStat.load(), 1);
}

TEST(LoginWindow, ClosingItBeforeTheMainWindowQuitsAndAfterwardsDoesNot) {
    DelegateFixture f;
    f.launch();
    f.delegate->loginWin->close();
    EXPECT_EQ(f.terminated, 1);

    DelegateFixture g;
    g.launch();
    g.delegate->afterInit();
    EXPECT_FALSE(g.delegate->loginWin->isVisible());
    EXPECT_EQ(g.login().loginType(), 1);
    g.delegate->showLogin();
    EXPECT_TRUE(g.delegate->loginWin->isVisible());
    EXPECT_EQ(g.delegate->loginWin->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(g.delegate->modalSession);
    g.delegate->loginWin->close();
    EXPECT_FALSE(g.delegate->modalSession);
    EXPECT_FALSE(g.delegate->loginWin->isVisible());
    EXPECT_EQ(g.terminated, 0);
}

TEST(LoginWindow, ShowLoginReloadsTheSettings) {
    DelegateFixture f;
    f.launch();
    auto before = f.hub().clientinfos;
    f.delegate->showLogin();
    EXPECT_EQ(f.hub().clientinfos, before);  // already loaded: kept
    EXPECT_TRUE(f.login().bshowFlag());
    f.delegate->closeLogin();
    EXPECT_FALSE(f.login().bshowFlag());
    EXPECT_FALSE(f.delegate->loginWin->isVisible());
}

TEST(MainWindowOpening, ASecondAfterInitIsInert) {
    DelegateFixture f;
    f.launch();
    f.delegate->afterInit();
    QorMainWindow* first = f.delegate->qorwindow.get();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("鸿屿证券网上交易"));
    const auto menus = first->menuBar()->actions().size();
    EXPECT_EQ(f.delegate->mainView()->currFunc, 6004);
    EXPECT_TRUE(f.paneLog.has("grid.getTheData -1 -1"));
    f.delegate->afterInit();
    EXPECT_EQ(f.delegate->qorwindow.get(), first);
    EXPECT_EQ(first->menuBar()->actions().size(), menus);
}

TEST(MainWindowOpening, WithATradeLoginTheTradingPaneOpensOnTheQueries) {
    DelegateFixture f;
    f.launch();
    f.hub().tradeLoginFlag = true;
    f.delegate->afterInit();
    EUMainView& view = *f.delegate->mainView();
    EXPECT_TRUE(view.tradeShowFlag);
    ASSERT_TRUE(view.tradeView);
    EXPECT_TRUE(f.paneLog.has("trade.dealTradeProcess  -1 6102 6 -1 "));
}

TEST(MainWindowOpening, TitleFollowsTheMainViewOnlyOnceTheWindowExists) {
    DelegateFixture f;
    f.launch();
    f.delegate->dealTitleName("报价");
    EXPECT_FALSE(f.delegate->qorwindow);
    f.delegate->afterInit();
    f.delegate->dealTitleName("报价");
    EXPECT_EQ(f.delegate->qorwindow->windowTitle(), QStringLiteral("鸿屿证券网上交易 报价"));
}

TEST(ValueStore, MissingKeysAndValuesChangeNothing) {
    DelegateFixture f;
    f.launch();
    qorMacAppDelegate& d = *f.delegate;
    d.CenterSetObject(std::string("a"), "k");
    d.CenterSetObject(std::any(), "k");
    EXPECT_EQ(std::any_cast<std::string>(d.CenterobjectForKey("k")), "a");
    d.CenterSetObject(std::string("b"), std::nullopt);
    EXPECT_EQ(d.controllerProtocalCenter.size(), 1u);
    EXPECT_FALSE(d.CenterobjectForKey(std::nullopt).has_value());
    EXPECT_FALSE(d.CenterobjectForKey("other").has_value());
    d.CenterSetObject(42, "k");
    EXPECT_EQ(std::any_cast<int>(d.CenterobjectForKey("k")), 42);
    d.CenterRemoveObjectForKey(std::nullopt);
    d.CenterRemoveObjectForKey("absent");
    EXPECT_EQ(d.controllerProtocalCenter.size(), 1u);
    d.CenterRemoveObjectForKey("k");
    EXPECT_TRUE(d.controllerProtocalCenter.empty());
}

}  // namespace

// The settings and status windows open modal over where the trader was clicking: like the
// program's boxes, for a moment they take no click meant for the window under them.
TEST(Launch, TheSettingsAndStatusWindowsTakeNoClickForAMomentAfterTheyShow) {
    using namespace std::chrono_literals;
    DelegateFixture f;
    f.launch();
    platform::MainLoop* const previous = platform::MainLoop::main();
    platform::MainLoop::setMain(&f.loop);  // the guard's moment by the fixture's clock
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
        etrade::ShellWindow* window;
    };
    const Case cases[] = {
        {"the settings window", [&] { f.delegate->sysConfig(); }, [&] { f.delegate->closeSysConfig(); },
         f.delegate->sysConfigWin.get()},
        {"the status window", [&] { f.delegate->sysPara(); }, [&] { f.delegate->closeSysStat(); },
         f.delegate->sysStatWin.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(c.window->isVisible());
        QWidget* content = c.window->contentView();
        ASSERT_NE(content, nullptr);
        platform::ui::test::ClicksTaken taken;
        content->installEventFilter(&taken);
        f.clock->advance(120ms);
        platform::ui::test::clickOnButton(content);
        EXPECT_EQ(taken.clicks, 0) << "taken at once";
        f.clock->advance(platform::ui::Alert::kUnreadGuard);
        platform::ui::test::clickOnButton(content);
        EXPECT_EQ(taken.clicks, 1);
        content->removeEventFilter(&taken);
        c.close();
    }
    platform::MainLoop::setMain(previous);
}
