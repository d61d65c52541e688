#pragma once
// "行情交易" against the loopback broker's trade servers and the loopback market, as the
// user runs it through the login window.

#include "DelegateFixture.h"
#include "DemoBroker.h"

#include "shell/EULogin.h"

#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeServer.h"

#include "ui/Alert.h"
#include "uitestsupport/NoBoxHoldsTheLoop.h"
#include "uitestsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

using namespace std::chrono_literals;

class TradeLoginRun {
public:
    explicit TradeLoginRun(std::size_t tradeServers) : market(std::make_shared<quoteserver::MarketData>(20240102)) {
        quoteserver::MarketService(market).install(quotes);
        quotePort = quotes.start();
        broker.tradeOn(market->tradeDate());  // the broker fills at the book the quotes show
        broker.addAccount(demoBrokerAccount());
        for (std::size_t i = 0; i < tradeServers; ++i) {
            trades.push_back(std::make_unique<tradeserver::TradeServer>());
            broker.serve(*trades.back());
            tradePorts.push_back(trades.back()->start(0));
        }
    }

    ~TradeLoginRun() { platform::ui::test::expectNoBoxHeldTheLoop(alerts); }
    TradeLoginRun(const TradeLoginRun&) = delete;
    TradeLoginRun& operator=(const TradeLoginRun&) = delete;

    // Runs the loop until the run's servers have answered what they were sent and the answers
    // are read: a test moves the fake clock on after this, never past an answer on its way.
    void settle(DelegateFixture& f) {
        EXPECT_TRUE(platform::ui::test::loopSettles(f.loop, [&] {
            bool idle = quotes.waitUntilIdle(5s);
            for (const auto& trade : trades) idle = trade->waitUntilIdle(5s) && idle;
            return idle;
        }));
    }

    // Launches the terminal and logs in through the login window, as the user would.
    void logIn(DelegateFixture& f) {
        etrade::EULogin* view = startLogIn(f);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.delegate->qorwindow != nullptr || !alerts.shown().empty(); }, 10s))
            << view->tips().toStdString();
        ASSERT_TRUE(alerts.shown().empty()) << alerts.shown().back().text.toStdString();
        ASSERT_NE(f.delegate->qorwindow, nullptr);
    }

    // Launches the terminal, fills the login form and presses "登 录"; the login view, or
    // null when the login window did not show.
    etrade::EULogin* startLogIn(DelegateFixture& f) {
        f.loopbackReachable = true;
        f.routeUp = true;
        f.launch();
        if (!f.delegate->loginWin->isVisible()) return nullptr;
        pointAtServers(f);
        etrade::EULogin* view = f.login().mainView();
        fillAndPress(*view);
        return view;
    }

    // The client state's quote and trade sites at the servers of the run: a client state made
    // afresh (after a log-out) names the configured sites again.
    void pointAtServers(DelegateFixture& f) const {
        etrade::TradeSite quoteSite;
        quoteSite.ip = "127.0.0.1";
        quoteSite.nport = quotePort;
        f.hub().clientinfos->localhqsites->tradesites = {quoteSite};
        std::vector<etrade::TradeSite> sites;
        for (std::size_t i = 0; i < tradePorts.size(); ++i) {
            etrade::TradeSite site;
            site.sname = "交易" + std::to_string(i + 1);
            site.ip = "127.0.0.1";
            site.nport = tradePorts[i];
            sites.push_back(site);
        }
        for (const auto& list : {f.hub().clientinfos->localjysites, f.hub().clientinfos->localxyjysites}) {
            list->tradesites = sites;
            list->nlastindex = 0;
            list->bfindbest = false;
        }
    }

    // The demo account typed in and "登 录" pressed.
    static void fillAndPress(etrade::EULogin& view) {
        view.account_Combobox->setEditText(QStringLiteral("10000001"));
        view.password_Text->setText(QStringLiteral("135790"));
        view.yz_Text->setText(QString::fromStdString(view.m_yzmview->m_yzmstr()));
        if (view.m_psecuremode && view.m_psecuremode->ntype != 0) view.authpass_Text->setText(QStringLiteral("123456"));
        view.doneButton->click();
    }

    std::shared_ptr<quoteserver::MarketData> market;
    quoteserver::QuoteServer quotes;
    std::uint16_t quotePort = 0;
    tradeserver::BrokerSimulator broker;
    std::vector<std::unique_ptr<tradeserver::TradeServer>> trades;
    std::vector<std::uint16_t> tradePorts;
    platform::ui::ScriptedAlertSink alerts;
};

// The login's steps are timed by the main loop, as in the program.
struct MainLoopSet {
    explicit MainLoopSet(platform::MainLoop& loop) { platform::MainLoop::setMain(&loop); }
    ~MainLoopSet() { platform::MainLoop::setMain(nullptr); }
};

}  // namespace shell_test
