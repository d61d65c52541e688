// The launched terminal against the loopback quote server's market: "独立行情" on the
// login window runs the quote start-up and opens the main window with the code tables;
// "行情交易" logs in to the loopback broker first.
#include "DelegateFixture.h"
#include "TradeLoginRun.h"

#include "shell/EUSysConfig.h"
#include "shell/LoginWindowController.h"
#include "shell/SysConfigWindowController.h"

#include "trade/ETradeComm.h"
#include "trade/NSReconnObject.h"

#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteReply.h"
#include "quoteserver/QuoteServer.h"
#include "proxyserver/ProxyServer.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeServer.h"

#include "ui/Alert.h"
#include "uitestsupport/NoBoxHoldsTheLoop.h"
#include "uitestsupport/QtTestApp.h"

#include "testsupport/ClosedPort.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>

using namespace etrade;
using namespace shell_test;
using namespace std::chrono_literals;

TEST(LoginEndToEnd, QuotesOnlyOpensTheMainWindowWithTheCodeTablesLoaded) {
    auto market = std::make_shared<quoteserver::MarketData>(20240102);
    quoteserver::QuoteServer server;
    quoteserver::MarketService(market).install(server);
    const std::uint16_t port = server.start();

    DelegateFixture f;
    f.loopbackReachable = true;
    f.routeUp = true;
    const auto started = std::chrono::steady_clock::now();
    f.launch();
    const auto loginShown = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.delegate->loginWin->isVisible());

    TradeSite site;
    site.ip = "127.0.0.1";
    site.nport = port;
    f.hub().clientinfos->localhqsites->tradesites = {site};
    EULogin* view = f.login().mainView();
    ASSERT_NE(view, nullptr);
    const auto pressed = std::chrono::steady_clock::now();
    view->hqButton->click();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.delegate->qorwindow != nullptr; }, 10s))
        << view->tips().toStdString();
    const auto opened = std::chrono::steady_clock::now();

    EXPECT_TRUE(view->initHQFlag);
    EXPECT_FALSE(f.delegate->loginWin->isVisible());
    EXPECT_EQ(f.login().loginType(), 1);
    EXPECT_TRUE(f.delegate->qorwindow->isVisible());
    EXPECT_EQ(f.hub().szStockArray.size(), market->securities(0).size());
    EXPECT_EQ(f.hub().shStockArray.size(), market->securities(1).size());
    EXPECT_EQ(f.hub().sysYMD, 20240102);
    ASSERT_FALSE(f.hub().szStockArray.empty());
    EXPECT_EQ(f.hub().szStockArray.front().gpcode, market->securities(0).front().code);
    // The main window opens on the quote list.
    EXPECT_EQ(f.delegate->mainView()->currFunc, 6004);
    EXPECT_TRUE(f.paneLog.has("grid.getTheData -1 -1"));

    using ms = std::chrono::milliseconds;
    std::cout << "start to login window: " << std::chrono::duration_cast<ms>(loginShown - started).count()
              << " ms; \"独立行情\" to main window: " << std::chrono::duration_cast<ms>(opened - pressed).count()
              << " ms\n";
}

// "行情交易": the trade login to the loopback broker, then the quote start-up, then the main
// window with the trade session in force.
TEST(LoginEndToEnd, TradeLoginOpensTheMainWindowWithATradeSession) {
    TradeLoginRun run(1);
    DelegateFixture f;
    MainLoopSet set(f.loop);
    run.logIn(f);
    EXPECT_TRUE(f.hub().tradeLoginFlag);
    EXPECT_TRUE(f.hub().heartbeatRunning());
    EXPECT_NE(f.hub().inputSave.sessionID, 0u);
    EXPECT_FALSE(f.hub().szStockArray.empty());
    EXPECT_TRUE(f.delegate->mainView()->tradeShowFlag);
    std::vector<std::int16_t> indexes;
    for (const auto& r : run.trades[0]->requests()) indexes.push_back(r.reqIndex());
    ASSERT_GE(indexes.size(), 4u);
    EXPECT_EQ(std::vector<std::int16_t>(indexes.begin(), indexes.begin() + 4),
              (std::vector<std::int16_t>{98, 99, 1, 2}));
}

// "行情交易" while the quote server takes connections but answers nothing: the trade login goes
// through, then the quote start-up waits. "取 消" is usable meanwhile and frees the form at
// once; left alone, the wait ends with the reason on the status line, which in the quote
// servers' start-up half hour (08:31 to 08:59 of their clock) is that start-up. Either way the
// trade session it made is logged out, the login window stays and a later login goes through.
TEST(LoginEndToEnd, ATradeLoginWhoseQuoteServerHangsSaysWhyOrIsCancelled) {
    struct Case {
        bool cancel;
        int hour;
        int minute;
        QString said;
    };
    const Case cases[] = {
        {true, 10, 0, QStringLiteral("登录已取消")},
        {false, 10, 0, QStringLiteral("接收行情主站信息超时")},
        {false, 8, 45, QStringLiteral("行情主站正在进行初始化,请稍后再连接!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cancel ? "cancelled" : "timed out") + " at " + std::to_string(c.hour) + ":" +
                     std::to_string(c.minute));
        TradeLoginRun run(1);
        run.quotes.setHandler(4200, quoteserver::silentHandler());
        DelegateFixture f;
        f.wallClock = std::make_shared<platform::FixedSystemClock>(localTime(20240102, c.hour, c.minute));
        MainLoopSet set(f.loop);
        EULogin* view = run.startLogIn(f);
        ASSERT_NE(view, nullptr);
        // The login window has the keyboard, as on a desktop: where the form's focus moves,
        // the status line says what to type there.
        QApplication::setActiveWindow(f.delegate->loginWin.get());
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return run.quotes.requestCount() > 0 && f.hub().tradeLoginFlag; }, 10s))
            << view->tips().toStdString();
        run.settle(f);
        EXPECT_EQ(view->tips(), QStringLiteral("正在获取服务器信息......"));
        EXPECT_FALSE(view->doneButton->isEnabled());
        EXPECT_TRUE(view->cancelButton->isEnabled());

        if (c.cancel) {
            view->cancelButton->click();
            EXPECT_EQ(f.hub().g_pEComm()->queuedRequests(), 0u);
        } else {
            for (int i = 0; i < 20 && view->m_bLoginFlag; ++i) {
                f.clock->advance(1s);
                run.settle(f);
            }
        }
        EXPECT_EQ(view->tips(), c.said);
        EXPECT_FALSE(view->m_bLoginFlag);
        EXPECT_TRUE(view->doneButton->isEnabled());
        EXPECT_TRUE(view->account_Combobox->isEnabled());
        EXPECT_FALSE(f.hub().tradeLoginFlag);
        EXPECT_FALSE(f.hub().heartbeatRunning());
        EXPECT_TRUE(f.delegate->loginWin->isVisible());
        EXPECT_EQ(f.delegate->qorwindow, nullptr);

        // Long past every time-out nothing more happens.
        const QString said = view->tips();
        for (int i = 0; i < 30; ++i) {
            f.clock->advance(1s);
            run.settle(f);
        }
        EXPECT_EQ(view->tips(), said);
        EXPECT_TRUE(run.alerts.shown().empty()) << run.alerts.shown().back().text.toStdString();
        EXPECT_EQ(f.delegate->qorwindow, nullptr);

        // With the server answering again, the next login reaches the main window.
        quoteserver::MarketService(run.market).install(run.quotes);
        run.pointAtServers(f);
        TradeLoginRun::fillAndPress(*view);
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.delegate->qorwindow != nullptr || !run.alerts.shown().empty(); }, 10s))
            << view->tips().toStdString();
        EXPECT_TRUE(f.hub().tradeLoginFlag);
    }
}

// A desktop log-out (the program's SIGTERM) ends the program as closing its window does:
// before the main window the application ends, after a trade login the session is logged out
// first, at the hub and at the connection.
TEST(LoginEndToEnd, ATerminationRequestEndsTheProgramAsClosingItsWindowDoes) {
    {
        DelegateFixture f;
        f.launch();
        f.delegate->terminateRequested();
        EXPECT_EQ(f.terminated, 1);
    }
    TradeLoginRun run(1);
    DelegateFixture f;
    f.programTradeSession = true;
    MainLoopSet set(f.loop);
    run.logIn(f);
    ASSERT_TRUE(f.hub().tradeLoginFlag);
    f.delegate->terminateRequested();
    EXPECT_EQ(f.terminated, 1);
    EXPECT_FALSE(f.hub().tradeLoginFlag);
    EXPECT_FALSE(f.hub().heartbeatRunning());
    EXPECT_EQ(f.hub().inputSave.sessionID, 0u);
}

// A trade server lost during an idle session: the program's trading pane reconnects, asking
// before each further site, and says so when no site is left.
TEST(LoginEndToEnd, ALostTradeServerIsReconnectedToOrToldOf) {
    TradeLoginRun run(2);
    DelegateFixture f;
    f.programTradingPane = true;
    MainLoopSet set(f.loop);
    run.logIn(f);
    auto* comm = dynamic_cast<ETradeComm*>(f.hub().g_TradeComm());
    ASSERT_NE(comm, nullptr);
    const std::uint64_t firstSession = f.hub().inputSave.sessionID;
    // The reconnection's first attempt waits half a second of the loop's clock; the clock
    // moves on once the servers have answered, for up to five minutes of it.
    auto reconnection = [&](std::size_t questions) {
        for (int step = 0; step < 600; ++step) {
            run.settle(f);
            if (run.alerts.shown().size() >= questions && !comm->breloginflag) return true;
            f.clock->advance(500ms);
        }
        return false;
    };

    run.alerts.scriptChoice(0);  // "是": the next site
    run.trades[0]->stop();
    ASSERT_TRUE(reconnection(1));
    ASSERT_EQ(run.alerts.shown().size(), 1u);
    EXPECT_EQ(run.alerts.shown()[0].title, QStringLiteral("连接确认"));
    EXPECT_EQ(
        run.alerts.shown()[0].text,
        QStringLiteral("连接交易服务器失败,是否连接下一个交易服务器:交易2(127.0.0.1:%1)?").arg(run.tradePorts[1]));
    EXPECT_FALSE(comm->bneedreloginflag);
    EXPECT_NE(f.hub().inputSave.sessionID, firstSession);
    EXPECT_EQ(f.hub().clientinfos->localjysites->nlastindex, 1);

    // The second site goes too; the first is asked about, fails, and nothing is left.
    run.alerts.scriptChoice(0);
    run.trades[1]->stop();
    ASSERT_TRUE(reconnection(3));
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return run.alerts.shown().size() == 3; }, 2s));
    EXPECT_EQ(run.alerts.shown()[1].title, QStringLiteral("连接确认"));
    EXPECT_EQ(run.alerts.shown()[2].title, QStringLiteral("提示"));
    EXPECT_EQ(run.alerts.shown()[2].text, QString::fromUtf8(NSReconnObject::kLostText));
    EXPECT_TRUE(comm->bneedreloginflag);
    // The retries that follow by themselves ask nothing and say nothing more.
    for (int i = 0; i < 30; ++i) {
        f.clock->advance(500ms);
        run.settle(f);
    }
    EXPECT_EQ(run.alerts.shown().size(), 3u);
}

namespace {

// Hears what the trade connection answers for one window index.
class TradeAnswerLog : public AsyncRecvDelegate {
public:
    using AsyncRecvDelegate::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        answers.emplace_back(reqIndex, parser ? parser->psErrorNum : std::string());
        return true;
    }
    std::vector<std::pair<std::int32_t, std::string>> answers;
};

}  // namespace

// "退出交易" in the program: the session ends at the hub and at the connection, not only in
// the hub's login flag.
TEST(LoginEndToEnd, LeavingTradingEndsTheSessionAtTheHubAndTheConnection) {
    TradeLoginRun run(1);
    DelegateFixture f;
    f.programTradingPane = true;
    f.programTradeSession = true;
    MainLoopSet set(f.loop);
    run.logIn(f);
    EGetData& hub = f.hub();
    auto* comm = dynamic_cast<ETradeComm*>(hub.g_TradeComm());
    ASSERT_NE(comm, nullptr);
    ASSERT_TRUE(hub.heartbeatRunning());
    ASSERT_NE(hub.inputSave.sessionID, 0u);
    ASSERT_FALSE(hub.GetJymmString().empty());
    // The trading pane heard its answers through the connection's registry.
    ASSERT_NE(f.delegate->mainView()->tradeView, nullptr);
    EXPECT_GT(f.delegate->mainView()->tradeView->tradeindex, 0);
    ASSERT_TRUE(hub.EncryptDBPHZmm("888888"));
    hub.gddmDBPHZ.push_back({{"gddm", "A1"}});

    run.alerts.script(platform::ui::AlertAnswer::Ok);
    f.delegate->menuClick(7101);

    EXPECT_FALSE(hub.tradeLoginFlag);
    EXPECT_EQ(f.delegate->mainView()->tradeView, nullptr);
    // The heartbeat stopped: a minute of the loop's clock sends nothing more.
    EXPECT_FALSE(hub.heartbeatRunning());
    const std::size_t sent = run.trades[0]->requestCount();
    f.clock->advance(std::chrono::seconds(61));
    run.settle(f);
    EXPECT_EQ(run.trades[0]->requestCount(), sent);
    // The connection refuses what is still asked of it.
    TradeAnswerLog log;
    const std::int32_t index = comm->areceiver().SetWinobjs(&log);
    hub.sendTradeQueryData(TradeRequests::kHolderIndex, static_cast<std::int16_t>(index), 0);
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return !log.answers.empty(); }, 2s));
    EXPECT_EQ(log.answers.front(), std::make_pair(std::int32_t{TradeRequests::kHolderIndex}, std::string("-102")));
    EXPECT_EQ(run.trades[0]->requestCount(), sent);
    // No password, hash, token or session id is left behind.
    EXPECT_EQ(hub.inputSave.sessionID, 0u);
    EXPECT_EQ(comm->sessionID, 0u);
    EXPECT_FALSE(hub.inputSave.password.has_value());
    EXPECT_TRUE(hub.GetJymmString().empty());
    EXPECT_EQ(hub.m_jymmhash, 0u);
    EXPECT_TRUE(hub.IsRightJymm("135790"));  // "not the kept password": none is kept
    EXPECT_TRUE(hub.GetauthpassString().empty());
    EXPECT_TRUE(hub.GetDBPHZmmString().empty());
    EXPECT_FALSE(hub.saveDate.DBPHZ_dfmm.has_value());
    EXPECT_TRUE(hub.inputSave.reloginsession.empty());
    EXPECT_TRUE(hub.gddmDBPHZ.empty());
}

// Every way out of trading or of the program the shell holds (the window's close button,
// 切换用户, the application's 退出, 退出交易) asks one question naming each request whose
// outcome the trader has not been told: one of the account owed, one still out (on the wire,
// or given up with its late answer awaited), a password change out; 取消 keeps the session
// and the window. Nothing untold: each keeps its own habit (退出交易 asks plainly, the others
// ask nothing).
TEST(LoginEndToEnd, EveryWayOutOfTheShellNamesTheRequestsNotYetTold) {
    enum class After { LoggedOut, Terminated };
    const struct {
        const char* name;
        std::function<void(DelegateFixture&)> leave;
        After after;
        bool asksAnyway;
    } ways[] = {
        {"the window's close button", [](DelegateFixture& f) { f.delegate->qorwindow->close(); }, After::LoggedOut,
         false},
        {"切换用户", [](DelegateFixture& f) { f.delegate->menuClick(7102); }, After::LoggedOut, false},
        {"退出交易", [](DelegateFixture& f) { f.delegate->menuClick(7101); }, After::LoggedOut, true},
        {"the application's 退出",
         [](DelegateFixture& f) {
             for (QAction* a : f.delegate->qorwindow->menuBar()->actions().front()->menu()->actions())
                 if (a->text() == QStringLiteral("退出")) a->trigger();
         },
         After::Terminated, false},
    };
    const QString plain = QStringLiteral("你确定要退出交易系统吗？");
    const QString outLead = QStringLiteral(
        "\r\r以下请求已发出,尚未收到结果,退出后将不再等待其应答,其结果将在该账户下次登录后向券商查询:\r");
    const struct {
        const char* name;
        bool owed;  // an order of the account owed
        std::vector<std::string> out;  // what the pages have out
        QString named;  // what the question adds
    } untold[] = {
        {"an order owed",
         true,
         {},
         QStringLiteral(
             "\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:\r委托:买入 600000,价格9.50,数量100股")},
        {"an order out",
         false,
         {"委托:卖出 600000,价格9.60,数量200股"},
         outLead + QStringLiteral("委托:卖出 600000,价格9.60,数量200股")},
        {"a password change out",
         false,
         {"修改交易密码"},
         QStringLiteral(
             "\r\r修改交易密码的请求已发出,尚未收到结果,退出后将不再等待其应答,原交易密码和新交易密码都可能有效,"
             "下次登录请先用新交易密码,如提示密码错误再用原交易密码。")},
        {"nothing", false, {}, QString()},
    };
    for (const auto& way : ways) {
        for (const auto& u : untold) {
            SCOPED_TRACE(std::string(way.name) + ", " + u.name);
            TradeLoginRun run(1);
            DelegateFixture f;
            f.programTradingPane = true;
            f.programTradeSession = true;
            MainLoopSet set(f.loop);
            run.logIn(f);
            EGetData& hub = f.hub();
            OwedRequest owed;
            owed.account = u.owed ? hub.inputSave.accout : "another account";
            owed.what = "买入 600000,价格9.50,数量100股";
            hub.owedRequests.push_back(owed);
            hub.requestsOut = [out = u.out] { return out; };
            const bool asks = !u.named.isEmpty() || way.asksAnyway;
            const std::size_t before = run.alerts.shown().size();
            if (asks) {
                run.alerts.script(platform::ui::AlertAnswer::Cancel);
                way.leave(f);
                ASSERT_EQ(run.alerts.shown().size(), before + 1);
                EXPECT_EQ(run.alerts.shown()[before].text, plain + u.named);
                EXPECT_TRUE(run.alerts.shown()[before].withCancel);
                EXPECT_TRUE(hub.tradeLoginFlag);
                EXPECT_EQ(f.terminated, 0);
                EXPECT_TRUE(f.delegate->qorwindow->isVisible());
                run.alerts.script(platform::ui::AlertAnswer::Ok);
            }
            way.leave(f);
            // The program's quit then closes the windows still open, the main window too: the
            // way out already asked, and nothing asks again.
            if (way.after == After::Terminated && f.delegate->qorwindow->isVisible()) f.delegate->qorwindow->close();
            EXPECT_EQ(run.alerts.shown().size(), before + (asks ? 2 : 0));
            if (way.after == After::LoggedOut)
                EXPECT_FALSE(hub.tradeLoginFlag);
            else
                EXPECT_EQ(f.terminated, 1);
        }
    }
}

// A proxy that fails for good, chosen in 通讯设置 during a session: the main view goes on
// refreshing by itself, and over minutes of it one box at most tells the failure, none over
// the settings sheet, none over the login window shown for a new login (a refusing proxy
// there), whose 系统设置 opens. Switching the proxy off brings the quotes back.
TEST(LoginEndToEnd, AFailingProxyIsToldOnceAndTheSettingsStayWithinReach) {
    struct Case {
        const char* name;
        bool refusing;  // the proxy answers 407; else nothing listens on its port
        bool atLogin;  // the login window is shown over the session
    };
    for (const Case& c : {Case{"nothing listens, mid-session", false, false}, Case{"refusing, at login", true, true}}) {
        SCOPED_TRACE(c.name);
        auto market = std::make_shared<quoteserver::MarketData>(20240102);
        quoteserver::QuoteServer server;
        quoteserver::MarketService(market).install(server);
        const std::uint16_t port = server.start();
        ProxyServer::Options asking;
        asking.user = "trader";
        asking.password = "right";
        ProxyServer refusing(asking);
        platform::test::ClosedPort closed;
        platform::ui::ScriptedAlertSink alerts;

        DelegateFixture f;
        MainLoopSet set(f.loop);
        f.loopbackReachable = true;
        f.routeUp = true;
        f.launch();
        TradeSite site;
        site.ip = "127.0.0.1";
        site.nport = port;
        f.hub().clientinfos->localhqsites->tradesites = {site};
        EULogin* login = f.login().mainView();
        login->hqButton->click();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.delegate->qorwindow != nullptr; }, 10s));
        EComm& comm = *f.hub().g_pEComm();

        ShellWindow& sheetWindow = *f.delegate->sysConfigWin;
        EUSysConfig& sheet =
            *dynamic_cast<SysConfigWindowController&>(*f.delegate->sysConfigWindowsController).mainView();
        const auto confirm = [&](bool used) {
            sheet.httpAgentFlag->setChecked(used);
            sheet.agentAddressText->setText(QStringLiteral("127.0.0.1"));
            sheet.agentPortText->setText(QString::number(c.refusing ? refusing.port() : closed.port()));
            sheet.doneButtonClick();
        };
        // The proxy's failure in its own words: it refused the credentials, or is not there.
        const QString refusedText = QStringLiteral("代理服务器拒绝了用户名或密码!");
        const QString failedText = QStringLiteral("连接代理服务器失败!");
        const auto boxes = [&] {
            return std::count_if(alerts.shown().begin(), alerts.shown().end(),
                                 [&](const auto& a) { return a.text == (c.refusing ? refusedText : failedText); });
        };
        // The loop's clock second by second, each second's attempt given time to fail; the
        // boxes queued meanwhile come up between the loop's turns, as in the program.
        const auto run = [&](int seconds) {
            for (int i = 0; i < seconds; ++i) {
                f.clock->advance(1s);
                platform::ui::test::loopRunsUntil(
                    f.loop, [] { return false; }, 30ms);
                platform::ui::test::processEvents();
            }
        };

        // The stand-in panes ask nothing of the connection; the main view's own refresh
        // request does: the host data, asked every other period once the server's day
        // seems to have changed.
        f.hub().sysYMD = 0;
        f.delegate->sysConfig();
        confirm(true);
        ASSERT_FALSE(sheetWindow.isVisible());
        if (c.atLogin) {
            run(60);
            EXPECT_EQ(boxes(), 1);
            f.delegate->showLogin();
            run(60);
            EXPECT_EQ(boxes(), 1);
            login->txSetButton->click();
        } else {
            // The sheet opened again before the first failure: nothing opens over it, nor
            // once it is left.
            f.delegate->sysConfig();
            ASSERT_TRUE(sheetWindow.isVisible());
            run(30);
            EXPECT_EQ(boxes(), 0);
            sheet.cancelButtonClick();
            ASSERT_FALSE(sheetWindow.isVisible());
            run(60);
            EXPECT_LE(boxes(), 1);
            f.delegate->sysConfig();
        }
        ASSERT_TRUE(sheetWindow.isVisible());
        const auto beforeSheet = boxes();
        run(60);
        EXPECT_EQ(boxes(), beforeSheet);
        EXPECT_TRUE(sheetWindow.isVisible());
        EXPECT_TRUE(comm.proxyFailing());
        EXPECT_LE(boxes(), 1);

        sheet.showInfo();
        confirm(false);
        // The clock moves on once the quote server has answered, for up to ten minutes of it.
        for (int second = 0; second < 600 && !comm.connFlag; ++second) {
            EXPECT_TRUE(platform::ui::test::loopSettles(f.loop, [&] { return server.waitUntilIdle(5s); }));
            f.clock->advance(1s);
        }
        EXPECT_TRUE(platform::ui::test::loopSettles(f.loop, [&] { return server.waitUntilIdle(5s); }));
        ASSERT_TRUE(comm.connFlag);
        EXPECT_FALSE(comm.proxyFailing());
        EXPECT_LE(boxes(), 1);
        platform::ui::test::expectNoBoxHeldTheLoop(alerts);
    }
}
