// The launched terminal against the loopback quote server's market: "独立行情" on the
// login window runs the quote start-up and opens the main window with the code tables.
#include "DelegateFixture.h"

#include "shell/LoginWindowController.h"

#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"

#include <gtest/gtest.h>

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
