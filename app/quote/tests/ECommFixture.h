#pragma once
// Shared fixture of the quote connection tests: a loopback quote server, a data hub and a
// main view stand-in, a registered receiver, a fake loop clock and a fixed wall clock.

#include "quote/EComm.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quoteserver/QuoteServer.h"
#include "records/AsyncRecvDelegate.h"
#include "testsupport/FixedTimeZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ecommtest {

using namespace etrade;
using namespace std::chrono_literals;

inline TradeSite loopbackSite(std::uint16_t port) {
    TradeSite s;
    s.ip = "127.0.0.1";
    s.nport = port;
    s.sname = "loopback";
    return s;
}

struct Hub : getdataDelegate {
    std::vector<TradeSite> sites;
    std::size_t current = 0;
    bool net = true;
    bool proxy = false;
    std::string proxyAddress, proxyPort, user, password;
    EComm* comm = nullptr;
    int changes = 0;

    bool IsNetWorkOk() override { return net; }
    bool IsHttpProxyWork() override { return proxy; }
    std::string getHttpProxyAddress() override { return proxyAddress; }
    std::string getHttpProxyPort() override { return proxyPort; }
    std::string getHttpProxyUsername() override { return user; }
    platform::Secret<std::string> getHttpProxyPassword() override { return platform::Secret<std::string>(password); }
    std::optional<TradeSite> GetHqLoginSite(int) override {
        if (sites.empty()) return std::nullopt;
        return sites[current];
    }
    std::optional<TradeSite> getNextHqLoginSite() override {
        if (sites.size() < 2) return std::nullopt;
        return sites[(current + 1) % sites.size()];
    }
    // As the data hub does it: next site, close, mark not connected, resend.
    void dealChangeNextHqSite() override {
        ++changes;
        current = (current + 1) % sites.size();
        comm->closeServer();
        comm->connFlag = false;
        comm->sendnextreq();
    }
};

struct Menu : SystemMenuDelegate {
    int refresh = 0, tips = 0, init = 0;
    // What the main view does on each: ask the shown page again, read the link's state.
    std::function<void()> onRefresh, onTips;
    void afterReconnRefresh() override {
        ++refresh;
        if (onRefresh) onRefresh();
    }
    void showConnTips() override {
        ++tips;
        if (onTips) onTips();
    }
    void showInitConnTips() override { ++init; }
};

struct Receiver : AsyncRecvDelegate {
    struct Call {
        int reqid;
        int funcId;
        HqResultData result;
    };
    std::vector<Call> calls;
    std::function<void(const Call&)> onCall;
    using AsyncRecvDelegate::OnReceiveData;
    void OnReceiveData(std::int32_t reqid, std::int32_t funcId, const HqResultData& r) override {
        calls.push_back({reqid, funcId, r});
        if (onCall) onCall(calls.back());
    }
};

struct Alert {
    std::string title, text, button;
};

class ECommTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.keepRequests();
        server.start();
        hub.sites = {loopbackSite(server.port())};
        makeComm();
    }

    void makeComm() {
        comm = std::make_unique<EComm>(loop, wall);
        comm->setMygetDataDelegate(&hub);
        comm->setMenuDelegate(&menu);
        comm->setAlertPresenter([this](const std::string& t, const std::string& x, const std::string& b) {
            alerts.push_back({t, x, b});
            return onAlert ? onAlert() : 1;
        });
        hub.comm = comm.get();
        win = static_cast<std::int16_t>(comm->areceiver().SetWinobjs(&receiver));
    }

    static Bytes body(std::uint16_t func, std::size_t extra = 0) {
        Bytes b{static_cast<std::uint8_t>(func & 0xff), static_cast<std::uint8_t>(func >> 8)};
        for (std::size_t i = 0; i < extra; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
        return b;
    }

    bool send(std::uint16_t func, std::int16_t reqIndex, std::size_t extra = 0) {
        Bytes b = body(func, extra);
        return comm->AsyncSendData(b, static_cast<std::uint16_t>(b.size()), win, reqIndex);
    }

    // The limit only keeps a test whose answer never comes from hanging: a busy machine was
    // seen to take more than three seconds over one.
    bool waitCalls(std::size_t n, std::chrono::milliseconds limit = 60s) {
        return loop.runUntil([&] { return receiver.calls.size() >= n; }, limit);
    }

    // Moves the loop clock second by second, running what falls due (the time-out check
    // posts its handling, which runs on the following turn).
    void tick(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock->advance(1s);
            loop.runOnce(0ms);
            loop.runOnce(0ms);
        }
    }

    static std::shared_ptr<platform::FixedSystemClock> wallAt(int hour, int minute) {
        using namespace std::chrono;
        auto day = sys_days{year{2026} / December / 14};
        return std::make_shared<platform::FixedSystemClock>(day + hours(hour) + minutes(minute));
    }

    // Before the members whose threads read the clock, so that it is put back once they are gone.
    platform::test::FixedTimeZone zone{"UTC"};
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    std::shared_ptr<platform::FixedSystemClock> wall = wallAt(10, 0);
    quoteserver::QuoteServer server;
    Hub hub;
    Menu menu;
    Receiver receiver;
    std::vector<Alert> alerts;
    std::function<int()> onAlert;
    std::unique_ptr<EComm> comm;
    std::int16_t win = 0;
};

}  // namespace ecommtest
