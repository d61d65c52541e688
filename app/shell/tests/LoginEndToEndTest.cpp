// The launched terminal against the loopback quote server's market: "独立行情" on the
// login window runs the quote start-up and opens the main window with the code tables;
// "行情交易" logs in to the loopback broker first.
#include "DelegateFixture.h"
#include "DemoBroker.h"

#include "shell/LoginWindowController.h"

#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeServer.h"

#include "ui/Alert.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <iostream>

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
    ASSERT_TRUE(f.loop.runUntil([&] { return f.delegate->qorwindow != nullptr; }, 10s)) << view->tips().toStdString();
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
    auto market = std::make_shared<quoteserver::MarketData>(20240102);
    quoteserver::QuoteServer quotes;
    quoteserver::MarketService(market).install(quotes);
    const std::uint16_t quotePort = quotes.start();
    tradeserver::BrokerSimulator broker;
    broker.addAccount(demoBrokerAccount());
    tradeserver::TradeServer trades;
    broker.serve(trades);
    const std::uint16_t tradePort = trades.start(0);

    platform::ui::ScriptedAlertSink alerts;
    DelegateFixture f;
    // The login's steps are timed by the main loop, as in the program.
    platform::MainLoop::setMain(&f.loop);
    struct Unset {
        ~Unset() { platform::MainLoop::setMain(nullptr); }
    } unset;
    f.loopbackReachable = true;
    f.routeUp = true;
    f.launch();
    ASSERT_TRUE(f.delegate->loginWin->isVisible());
    TradeSite quoteSite;
    quoteSite.ip = "127.0.0.1";
    quoteSite.nport = quotePort;
    f.hub().clientinfos->localhqsites->tradesites = {quoteSite};
    TradeSite tradeSite;
    tradeSite.ip = "127.0.0.1";
    tradeSite.nport = tradePort;
    for (const auto& list : {f.hub().clientinfos->localjysites, f.hub().clientinfos->localxyjysites}) {
        list->tradesites = {tradeSite};
        list->nlastindex = 0;
        list->bfindbest = false;
    }

    EULogin* view = f.login().mainView();
    view->account_Combobox->setEditText(QStringLiteral("10000001"));
    view->password_Text->setText(QStringLiteral("135790"));
    view->yz_Text->setText(QString::fromStdString(view->m_yzmview->m_yzmstr()));
    if (view->m_psecuremode && view->m_psecuremode->ntype != 0) view->authpass_Text->setText(QStringLiteral("123456"));
    view->doneButton->click();
    ASSERT_TRUE(f.loop.runUntil([&] { return f.delegate->qorwindow != nullptr || !alerts.shown().empty(); }, 10s))
        << view->tips().toStdString();
    ASSERT_TRUE(alerts.shown().empty()) << alerts.shown().back().text.toStdString();
    ASSERT_NE(f.delegate->qorwindow, nullptr);
    EXPECT_TRUE(f.hub().tradeLoginFlag);
    EXPECT_TRUE(f.hub().heartbeatRunning());
    EXPECT_NE(f.hub().inputSave.sessionID, 0u);
    EXPECT_FALSE(f.hub().szStockArray.empty());
    EXPECT_TRUE(f.delegate->mainView()->tradeShowFlag);
    std::vector<std::int16_t> indexes;
    for (const auto& r : trades.requests()) indexes.push_back(r.reqIndex());
    ASSERT_GE(indexes.size(), 4u);
    EXPECT_EQ(std::vector<std::int16_t>(indexes.begin(), indexes.begin() + 4),
              (std::vector<std::int16_t>{98, 99, 1, 2}));
}
