#pragma once
// The quote list in the real main view, talking to a loopback quote server through the real
// quote connection and data hub. The server lists `total` synthetic rows for every domain
// (codes 600000 + position, turned by `rotation`) and answers watch-list requests with one row per code asked
// for; codes beginning with 9 come back without a quote, as unknown codes do (or are left
// out, as the loopback market's server leaves them).

#include "QuoteViewsHarness.h"

#include "quoteviews/EUGrid.h"
#include "quoteviews/GridCellFormat.h"
#include "quoteviews/InstallQuoteViews.h"
#include "quoteviews/StockArray.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quote/EComm.h"
#include "quote/EGetData.h"
#include "quoteserver/QuoteAnswers.h"
#include "quoteserver/QuoteServer.h"
#include "shell/EUMainView.h"
#include "testsupport/TempDir.h"
#include "ui/Alert.h"
#include "uikit/iTableHeaderView.h"
#include "uitestsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>

namespace gridtest {

using namespace etrade;
using namespace std::chrono_literals;

using quoteviewstest::field;

inline quoteserver::SnapshotValues row(std::int16_t market, const std::string& code, float price) {
    quoteserver::SnapshotValues v;
    v.setcode = market;
    v.code = code;
    v.name = "股" + code;
    v.closeP = 10;
    v.nowP = v.openP = v.maxP = v.minP = price;
    v.volume = 1000;
    v.amount = 1e6f;
    v.buyP[0] = price;
    v.sellP[0] = price + 0.01f;
    return v;
}

class GridFixture : public ::testing::Test {
protected:
    // The page is 300 points high: the main view adds the 20-point status bar.
    static constexpr double kWidth = 1024;
    static constexpr double kHeight = 320;

    void SetUp() override {
        platform::ui::test::app();
        server.keepRequests();
        server.setHandler(4652, [this](const quoteserver::QuoteRequest& r) {
            if (hung.load()) return quoteserver::QuoteReply::silence();
            if (dropPages.load()) return quoteserver::QuoteReply::closeConnection();
            std::vector<quoteserver::SnapshotValues> page;
            const auto first = field<std::uint32_t>(r.body, 17);
            const auto want = field<std::uint16_t>(r.body, 21);
            const std::int32_t t = total.load();
            const std::int64_t turn = rotation.load();
            // The list's codes by position, the sunk one moved to the end.
            std::vector<std::int64_t> codes;
            for (std::int64_t i = 0; i < t; ++i)
                if ((i + turn) % t != sunk.load()) codes.push_back((i + turn) % t);
            if (sunk.load() >= 0 && sunk.load() < t) codes.push_back(sunk.load());
            for (std::int64_t i = first; i < std::int64_t(codes.size()) && i < std::int64_t(first) + want; ++i)
                page.push_back(row(1, std::to_string(600000 + codes[std::size_t(i)]), 10.0f + float(i % 7) / 10));
            return quoteserver::QuoteReply::send(
                quoteserver::answerFor(r,
                                       quoteserver::extendedAnswer(page, field<std::uint32_t>(r.body, 25),
                                                                   field<std::uint32_t>(r.body, 29), t)));
        });
        server.setHandler(4651, [this](const quoteserver::QuoteRequest& r) {
            if (hung.load()) return quoteserver::QuoteReply::silence();
            std::vector<quoteserver::SnapshotValues> rows;
            const auto n = field<std::int16_t>(r.body, 22);
            for (int i = 0; i < n; ++i) {
                const std::size_t at = 24 + 24 * std::size_t(i);
                std::string code;
                for (std::size_t k = at + 2; k < at + 24 && k < r.body.size() && r.body[k]; ++k)
                    code += char(r.body[k]);
                const auto market = field<std::int16_t>(r.body, at);
                if (code.rfind('9', 0) != 0)
                    rows.push_back(row(market, code, 11));
                else if (!omitUnknown.load())
                    rows.emplace_back();
            }
            return quoteserver::QuoteReply::send(quoteserver::answerFor(
                r,
                quoteserver::extendedAnswer(rows, field<std::uint32_t>(r.body, 2), field<std::uint32_t>(r.body, 6),
                                            std::int32_t(rows.size()))));
        });
        // The status bar's index tickers (when the test has one) get an answer without rows.
        server.setHandler(4603, [this](const quoteserver::QuoteRequest& r) {
            if (hung.load()) return quoteserver::QuoteReply::silence();
            return quoteserver::QuoteReply::send(quoteserver::answerFor(r, quoteserver::Bytes(2, 0)));
        });
        const std::uint16_t port = server.start();

        // The connection's failure handling reads the time of day too: the fixed morning,
        // not the clock on the wall, so no run falls in the pre-open window.
        comm = std::make_unique<EComm>(loop, wall);
        hub = quoteviewstest::loopbackHub(*comm, loop, port, wall);
        hub->sysYMD = kServerDay;  // the host data of the server's day, 10:00 in trading hours
        main = quoteviewstest::mainView(*hub, QRectF(0, 0, kWidth, kHeight), loop, folder.path(), realStatusBar);
        grid = dynamic_cast<EUGrid*>(main->euGrid);
        ASSERT_NE(grid, nullptr);
        store = dynamic_cast<StockArray*>(main->stockArray.get());
    }

    // Waits for the answer to the n-th request of the test.
    void answered(std::size_t n) {
        ASSERT_TRUE(loop.runUntil(
            [&] { return server.requestCount() >= n && !comm->brecving() && comm->queuedRequests() == 0; }, 5s))
            << "requests seen: " << server.requestCount();
        loop.runOnce(0ms);
    }
    // Runs the loop until the server has answered what it was sent and the answers are
    // read: the fake clock moves on after this, never past an answer on its way.
    void settle() {
        EXPECT_TRUE(platform::ui::test::loopSettles(loop, [&] { return server.waitUntilIdle(5s); }));
    }
    void openList(std::int32_t domain, std::int32_t column) {
        const std::size_t before = server.requestCount();
        main->getHQProcess("", 1, 6004, domain, column);
        answered(before + 1);
    }
    quoteserver::QuoteRequest lastRequest() const { return server.requests().back(); }
    std::int32_t lastStart() const { return std::int32_t(field<std::uint32_t>(lastRequest().body, 17)); }

    static constexpr std::int32_t kServerDay = 20261214;
    static platform::SystemClock::time_point tradingMorning() {
        std::tm local{};
        local.tm_year = kServerDay / 10000 - 1900;
        local.tm_mon = kServerDay / 100 % 100 - 1;
        local.tm_mday = kServerDay % 100;
        local.tm_hour = 10;
        local.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&local));
    }

    platform::test::TempDir folder;
    std::shared_ptr<platform::FixedSystemClock> wall = std::make_shared<platform::FixedSystemClock>(tradingMorning());
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    quoteserver::QuoteServer server;
    std::atomic<std::int32_t> total{100};
    // The list re-sorted: position i holds the code of position i + rotation.
    std::atomic<std::int32_t> rotation{0};
    // The list re-sorted with this code's stock (600000 + sunk) last.
    std::atomic<std::int32_t> sunk{-1};
    // The server drops the link instead of answering a page, as one going away does.
    std::atomic<bool> dropPages{false};
    // The server takes requests and answers none, as a hung one does.
    std::atomic<bool> hung{false};
    // Unknown codes are left out of a watch-list answer rather than sent without a quote.
    std::atomic<bool> omitUnknown{false};
    // The main view's own status bar instead of a stand-in (set before SetUp).
    bool realStatusBar = false;
    std::unique_ptr<EComm> comm;
    std::unique_ptr<EGetData> hub;
    std::unique_ptr<EUMainView> main;
    EUGrid* grid = nullptr;
    StockArray* store = nullptr;
    platform::ui::ScriptedAlertSink alerts;
};

}  // namespace gridtest
