#pragma once
// Shared fixture of the trade connection tests: a loopback trade server, a data hub and a
// reconnection object standing in, a registered receiver and a fake loop clock.

#include "trade/ETradeComm.h"
#include "trade/TradePacketBuilder.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "records/AsyncRecvDelegate.h"
#include "tradeserver/TradeAnswers.h"
#include "tradeserver/TradeServer.h"
#include "tradewire/TradeKeySettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tradetest {

using namespace etrade;
using namespace std::chrono_literals;

inline TradeSite loopbackSite(std::uint16_t port) {
    TradeSite s;
    s.ip = "127.0.0.1";
    s.nport = port;
    s.sname = "loopback";
    return s;
}

struct Hub : getdataDelegate, TradeComDelegate {
    std::optional<TradeSite> site;
    std::optional<TradeSite> creditSite;
    bool net = true;
    bool proxy = false;
    std::string proxyAddress, proxyPort, user, password;
    std::vector<std::uint64_t> chbSessions;
    std::function<void(Bytes&)> reloginData;
    std::function<void()> heartbeat;  // what the hub's heartbeat sends

    bool IsNetWorkOk() override { return net; }
    bool IsHttpProxyWork() override { return proxy; }
    std::string getHttpProxyAddress() override { return proxyAddress; }
    std::string getHttpProxyPort() override { return proxyPort; }
    std::string getHttpProxyUsername() override { return user; }
    platform::Secret<std::string> getHttpProxyPassword() override { return platform::Secret<std::string>(password); }
    void SetCHBSessionID(std::uint64_t s) override { chbSessions.push_back(s); }
    std::optional<TradeSite> GetJyLoginSite(bool) override { return site; }
    std::optional<TradeSite> GetXYJyLoginSite(bool) override { return creditSite; }
    void genReloginData(Bytes& packet) override {
        if (reloginData) reloginData(packet);
    }
    void startSendCHB() override {
        if (heartbeat) heartbeat();
    }
};

struct Recon : reconnectDelegate {
    int starts = 0;
    int stops = 0;
    bool accept = true;
    bool AsyncReconnect() override {
        ++starts;
        return accept;
    }
    void stopreconnect() override { ++stops; }
};

struct Receiver : AsyncRecvDelegate {
    struct Got {
        std::int32_t reqIndex;
        std::shared_ptr<ParseRecv> parser;
    };
    std::vector<Got> got;
    std::vector<Got> late;  // answers that came after their request's time-out
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        got.push_back({reqIndex, parser});
        return true;
    }
    bool OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        late.push_back({reqIndex, parser});
        if (auto run = std::exchange(whileLateShown, nullptr)) run();
        return true;
    }
    void OnLateAnswerGone(std::int32_t, std::uint64_t serial) override { gone.push_back(serial); }
    std::vector<std::uint64_t> gone;  // late answers no longer looked out for
    // Runs while the next late answer is told, as its box would run the loop until answered.
    std::function<void()> whileLateShown;
    using AsyncRecvDelegate::OnReceiveData;
    std::vector<std::int32_t> indexes() const {
        std::vector<std::int32_t> out;
        for (const auto& g : got) out.push_back(g.reqIndex);
        return out;
    }
};

class ETradeCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = server.start(0);
        hub.site = loopbackSite(port);
        comm.setMygetDataDelegate(&hub);
        comm.setMyDelegate(&hub);
        comm.setMyreconDelegate(&recon);
        comm.setAlertPresenter([this](const std::string&, const std::string& text, const std::string&) {
            alerts.push_back(text);
            return 1;
        });
        win = comm.areceiver().SetWinobjs(&receiver);
    }

    Bytes packet(std::int16_t reqIndex, std::string_view text, std::int32_t winIndex = -1) {
        Bytes p;
        const auto w = static_cast<std::int16_t>(winIndex < 0 ? win : winIndex);
        TradePacketBuilder::setExtendHead(p, comm.sessionID, TradePacketBuilder::makedword(reqIndex, w), nullptr);
        TradePacketBuilder::appendText(p, text, key);
        return p;
    }
    void send(std::int16_t reqIndex, std::string_view text = "F1=x&") {
        Bytes p = packet(reqIndex, text);
        comm.AsyncSendData(p, static_cast<std::int32_t>(p.size()), static_cast<std::int16_t>(win), reqIndex);
    }
    bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = 3000ms) {
        return loop.runUntil(predicate, timeout);
    }
    // Runs the loop in short turns until the server has received `count` requests (the
    // server's side does not wake the loop).
    bool waitRequests(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (server.requestCount() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.runOnce(5ms);
        }
        return true;
    }
    // Runs the loop for a while with nothing expected to change.
    void settle(std::chrono::milliseconds time = 80ms) {
        loop.runUntil([] { return false; }, time);
    }
    void advance(std::chrono::seconds s) {
        clock->advance(s);
        loop.processPending();
    }
    void connect() {
        ASSERT_EQ(comm.connect(1, 1, 0), 1);
        ASSERT_TRUE(runUntil([&] { return comm.m_bconokflag; }));
    }
    void login() {
        connect();
        comm.tradeLoginFlag = 1;
    }
    static std::string message(std::string_view sign, std::string_view number, std::string_view text) {
        return tradeserver::TradeAnswers::message(sign, number, text);
    }
    // An order (index 9) the server holds past its time-out; the next order's request brings
    // the held one's answer (`first`) and its own (`second`) in one write. Returns once the
    // first has timed out, with the second not yet sent.
    void timeOutAnOrderAnsweredWithTheNext(std::string_view first, std::string_view second) {
        auto seen = std::make_shared<int>(0);
        server.setHandler(9,
                          [this, seen, first = std::string(first),
                           second = std::string(second)](const TradeRequest& request, const TradePacketKey& k) {
                              if (++*seen == 1) return tradeserver::TradeReply::silence();
                              Bytes both =
                                  tradeserver::TradeAnswers::answerFor(request, message("0", "0", first), {}, k);
                              Bytes own =
                                  tradeserver::TradeAnswers::answerFor(request, message("0", "0", second), {}, k);
                              both.insert(both.end(), own.begin(), own.end());
                              return tradeserver::TradeReply::send(both);
                          });
        send(9);
        ASSERT_TRUE(waitRequests(1));
        advance(26s);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    }
    // A failure record of the connection, as its asker receives it.
    static void expectFailure(const ParseRecv& r, std::string_view sign, std::string_view number, std::string_view text,
                              bool tip) {
        EXPECT_FALSE(r.bsucflag);
        EXPECT_EQ(r.psErrorSign, sign);
        EXPECT_EQ(r.psErrorNum, number);
        EXPECT_EQ(r.psErrorData, text);
        EXPECT_EQ(r.btipflag, tip);
    }

    TradePacketKey key = TradePacketKey::makeKeyFromString(TradeKeySettings().fixedKeyText());
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    tradeserver::TradeServer server;
    std::uint16_t port = 0;
    Hub hub;
    Recon recon;
    Receiver receiver;
    std::vector<std::string> alerts;
    ETradeComm comm{loop, "001122334455"};
    std::int32_t win = 0;
};

}  // namespace tradetest
