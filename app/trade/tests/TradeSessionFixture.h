/*
 * Runs a whole trade login inside one process, each step started by the answer to the one before.
 * SetUp wires hub, connection, handshake and view together; startServers then fills the site list,
 * and login types the credentials, connects and starts the handshake. Its outcome reaches
 * LoginView, which sends the login, then the holder query, then starts the heartbeat. Answers are
 * handled on the one loop, so a test has to turn it with runUntil, waitRequests or settle before
 * looking at results. Every alert lands in one shared list.
 */
#pragma once
// Shared fixture of the trade session tests: a broker simulator behind loopback trade
// servers, the trade connection, the data hub with a client state read from the tests'
// broker configuration and machine facts from a fixture tree, a login view and a trading
// pane standing in, and a fake loop clock.

#include "trade/ETradeComm.h"
#include "trade/NSReconnObject.h"
#include "trade/QorT2EEEx.h"

#include "foundation/Clock.h"
#include "foundation/LocalDate.h"
#include "foundation/MainLoop.h"
#include "foundation/ResourceLocator.h"
#include "testsupport/TempHome.h"
#include "quote/EGetData.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeAnswers.h"
#include "tradeserver/TradeServer.h"
#include "tradewire/TradeKeySettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tradetest {

using namespace etrade;
using namespace std::chrono_literals;

// The login view's part of a trade login: the handshake's outcome, then the login, then
// the holder accounts, then the heartbeat.
struct LoginView : SSLDelegate, AsyncRecvDelegate {
    // Not owned; SetUp sets it before the first callback can arrive.
    EGetData* hub = nullptr;
    std::int32_t win = -1;
    // When false, outcomes and answers are only recorded and the test sends the next step itself.
    bool autoContinue = true;
    std::vector<bool> outcomes;
    std::vector<std::pair<std::int32_t, std::shared_ptr<ParseRecv>>> got;
    bool loggedIn = false;
    bool holdersRead = false;

    void StartLogin(bool ok) override {
        outcomes.push_back(ok);
        // There is no session before the login is answered, so this request carries 0; the holder
        // query later carries the hub's session id.
        if (ok && autoContinue) hub->sendTradeQueryData(EGetData::kLoginIndex, static_cast<std::int16_t>(win), 0);
    }
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        // Recorded before anything is interpreted, so refused answers can be inspected too.
        got.emplace_back(reqIndex, parser);
        if (!autoContinue) return true;
        if (reqIndex == EGetData::kLoginIndex) {
            loggedIn = hub->getKHJYInfo(parser.get());
            if (loggedIn)
                hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(win),
                                        hub->inputSave.sessionID);
        } else if (reqIndex == EGetData::kHolderIndex) {
            holdersRead = hub->getGDCXInfo(parser.get());
            // The heartbeat starts only after the holder accounts were read; a refused login or
            // holder answer ends the chain here.
            if (holdersRead) hub->initCHBThread();
        }
        return true;
    }
    using AsyncRecvDelegate::OnReceiveData;
};

struct Pane : SystemMenuDelegate {
    int loginShown = 0;
    int closed = 0;
    void showSystemFunc(int n) override {
        // Only function 1 is counted; other numbers are ignored.
        if (n == 1) ++loginShown;
    }
};

inline tradeserver::BrokerAccount demoAccount() {
    tradeserver::BrokerAccount a;
    a.account = "10000001";
    a.password = "135790";
    a.fundAccount = "10000001";
    a.name = "张三";
    a.branch = "12";
    // The positions below name the first two of these holder accounts, so the codes must stay in
    // step. Tests also count on the cash and quantities given here.
    a.holders = {{"A123456789", "张三", 1, "10000001", "S1", 0, ""},
                 {"0123456789", "张三", 0, "10000001", "S2", 0, ""},
                 {"Z000000001", "张三", 255, "10000001", "S3", 0, ""}};
    a.cash = 100000;
    a.positions = {{"600000", "A123456789", 1000, 9.50}, {"000001", "0123456789", 500, 13.00}};
    a.banks = {{"0102", "工商银行", "6222000011112222", 50000}};
    return a;
}

class TradeSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is global to the process, so it is set before the hub is built and TearDown
        // puts it back for the next test.
        platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
        // The broker's trading day and fill rounds from a fixed morning, not the wall clock.
        broker.setClock(std::make_shared<platform::FixedSystemClock>(*platform::LocalDate::parseDate("20240102") +
                                                                     std::chrono::hours(10)));
        broker.addAccount(demoAccount());
        machineRoot = home.path() / "machine";
        // The files exist before MachineFacts is given the directory, so it finds them whenever it
        // reads.
        writeMachine("proc/sys/kernel/hostname", "desk-07\n");
        writeMachine("proc/sys/kernel/ostype", "Linux\n");
        platform::MachineFacts facts(machineRoot);
        // Fixed addresses and processor words keep the facts the same on every machine that runs
        // the tests.
        facts.setIpv4Source([] { return std::vector<std::string>{"127.0.0.1", "10.0.0.5"}; });
        facts.setCpuIdSource([] { return platform::MachineFacts::CpuIdWords{0x000906EA, 0xBFEBFBFF}; });
        hub = std::make_unique<EGetData>(nullptr, &comm, loop);
        hub->setMachineFacts(std::move(facts));
        hub->netStat = 1;
        // The three presenters differ only in who calls them. Each records the text and returns 1
        // at once, so no test waits for a person to close a box.
        hub->setAlertPresenter([this](const std::string&, const std::string& text, const std::string&) {
            alerts.push_back(text);
            return 1;
        });
        comm.setAlertPresenter([this](const std::string&, const std::string& text, const std::string&) {
            alerts.push_back(text);
            return 1;
        });
        hub->InitClientInfo();
        view.hub = hub.get();
        // Must be known before the handshake ends, since StartLogin sends its request under this
        // number.
        view.win = comm.areceiver().SetWinobjs(&view);
        handshake = std::make_unique<QorT2EEEx>(*hub, comm);
        handshake->mydelegate = &view;
        handshake->setAlertPresenter([this](const std::string&, const std::string& text, const std::string&) {
            alerts.push_back(text);
            return 1;
        });
    }
    void TearDown() override { platform::ResourceLocator::setRoot({}); }

    void writeMachine(const std::string& relative, const std::string& text) {
        // Parent directories are made as needed, and writing the same file again replaces its
        // text.
        std::filesystem::create_directories((machineRoot / relative).parent_path());
        std::ofstream(machineRoot / relative) << text;
    }

    // Servers serving the broker; their sites become the ordinary trade site list, the
    // first one remembered.
    void startServers(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            servers.push_back(std::make_unique<tradeserver::TradeServer>());
            broker.serve(*servers.back());
            // Port 0 lets the system pick a free port, which is known only once the server has
            // started. A second call adds servers and lists the old ones again too.
            ports.push_back(servers.back()->start(0));
        }
        setSites(ports, 0);
    }
    void setSites(const std::vector<std::uint16_t>& list, std::int32_t remembered) {
        static const char* kNames[] = {"交易一", "交易二", "交易三", "交易四"};
        TradeSiteInfo& sites = *hub->clientinfos->localjysites;
        sites.tradesites.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            TradeSite s;
            // Names repeat after the fourth site; the port is what tells the sites apart.
            s.sname = kNames[i % 4];
            s.ip = "127.0.0.1";
            s.nport = list[i];
            sites.tradesites.push_back(s);
        }
        sites.nlastindex = remembered;
        sites.bfindbest = false;
    }
    // Fills in what the login request reads from the hub. Another password can be passed to try a
    // refusal.
    void typeLogin(std::string_view password = "135790") {
        hub->inputSave.accout = "10000001";
        hub->inputSave.branchId = "1";
        hub->inputSave.accoutType = 8;
        ASSERT_TRUE(hub->EncryptJymm(password));
    }
    // The whole login as the login view runs it, up to the running heartbeat.
    void login() {
        typeLogin();
        comm.m_blogout = false;
        ASSERT_EQ(comm.connect(1, 1, hub->nyybsHT), 1);
        handshake->StartSSLShake();
        // The second condition ends the wait at once when the handshake fails, instead of letting
        // the timeout run out; the next line then reports the failure.
        ASSERT_TRUE(runUntil([&] { return view.holdersRead || (!view.outcomes.empty() && !view.outcomes.back()); }));
        ASSERT_TRUE(view.holdersRead);
    }

    bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 5000ms) {
        return loop.runUntil(predicate, timeout);
    }
    bool waitRequests(tradeserver::TradeServer& server, std::size_t count) {
        // Measured on the real clock, because the loop's own clock is fake and moves only through
        // advance. The loop is turned between looks so that the client can go on sending.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (server.requestCount() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.runOnce(5ms);
        }
        return true;
    }
    void settle(std::chrono::milliseconds time = 80ms) {
        // The condition is never met, so the loop runs for the whole time; useful for showing that
        // nothing more happens.
        loop.runUntil([] { return false; }, time);
    }
    void advance(std::chrono::milliseconds d) {
        clock->advance(d);
        // Moving the clock runs nothing by itself; what has become due is handled here, before the
        // test goes on.
        loop.processPending();
    }
    // The key made from the settings' fixed text, in the same form as hubKeyBytes, so that
    // comparing the two tells whether the hub is using it.
    std::string fixedKeyBytes() const {
        const TradePacketKey k = TradePacketKey::makeKeyFromString(TradeKeySettings().fixedKeyText());
        return std::string(k.bytes().begin(), k.bytes().end());
    }
    std::string hubKeyBytes() const {
        return std::string(hub->packetKey().bytes().begin(), hub->packetKey().bytes().end());
    }
    static std::string message(std::string_view sign, std::string_view number, std::string_view text) {
        return tradeserver::TradeAnswers::message(sign, number, text);
    }

    platform::test::TempHome home;
    std::filesystem::path machineRoot;
    // Members are built in this order and destroyed in reverse. The clock must precede the loop
    // that takes it, the broker outlives the servers answering from it, and the handshake goes
    // before the hub and connection it refers to.
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    tradeserver::BrokerSimulator broker;
    std::vector<std::unique_ptr<tradeserver::TradeServer>> servers;
    std::vector<std::uint16_t> ports;
    std::vector<std::string> alerts;
    ETradeComm comm{loop, "001122334455"};
    std::unique_ptr<EGetData> hub;
    LoginView view;
    Pane pane;
    std::unique_ptr<QorT2EEEx> handshake;
};

}  // namespace tradetest
