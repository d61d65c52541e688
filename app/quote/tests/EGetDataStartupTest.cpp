// The quote session's start against the loopback server: host data, the two code tables in
// pages of 500, then the version check, all through the real quote connection.
#include "quote/EGetData.h"

#include "foundation/MainLoop.h"
#include "quoteserver/HostAnswers.h"
#include "quoteserver/QuoteServer.h"
#include "records/AsyncRecvDelegate.h"

#include <gtest/gtest.h>

#include <map>

using namespace etrade;
using namespace std::chrono_literals;

namespace {

// Makes n consecutive codes from the first one: 600000 and 700 give 600000 to 600699, which the
// expectations on the last code and the search rely on.
std::vector<quoteserver::CodeEntry> codes(std::int16_t market, int first, int n) {
    std::vector<quoteserver::CodeEntry> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back({market, std::to_string(first + i), "\xD6\xD0\xB9\xFA", market == 0 ? "ZGSZ" : "ZGSH"});
    return out;
}

// Walks the start the way the login view does.
struct Startup : AsyncRecvDelegate {
    EGetData* hub = nullptr;
    EComm* comm = nullptr;
    // The number the receiver gave this object; it goes out with each request so that the answer
    // comes back here.
    std::int16_t win = 0;
    std::map<std::string, std::string> version;
    bool done = false;
    int pages = 0;

    void send(const Bytes& body) { comm->AsyncSendData(body, static_cast<std::uint16_t>(body.size()), win, 1); }
    // Each answer sends the next request, so the start is a chain with one request under way.
    // Market 0 is read to its end, then market 1, then the version is asked for. With 1200 codes
    // the pages start at 0, 500 and 1000.
    void nextPage() {
        if (hub->szStockRec < hub->szStockNum)
            send(EGetData::getAllStockChainReq(0, hub->szStockRec, 500));
        else if (hub->shStockRec < hub->shStockNum)
            send(EGetData::getAllStockChainReq(1, hub->shStockRec, 500));
        else
            send(EGetData::getSoftVerReq());
    }
    using AsyncRecvDelegate::OnReceiveData;
    void OnReceiveData(std::int32_t func, std::int32_t, const HqResultData& r) override {
        // Ends the wait at once when a request fails; the expectations after the loop then report
        // what is lacking.
        if (!r.hasAnswer()) {
            done = true;
            return;
        }
        if (func == 4200) {
            // A failed assertion leaves only this handler, with nothing more sent and the done
            // flag unset, so the wait outside runs into its ten-second limit. The answer has to be
            // read before the next page is chosen, as the choice depends on the table sizes.
            ASSERT_TRUE(hub->getHostBaseDataAnsEx(r));
            nextPage();
        } else if (func == 4210) {
            ++pages;
            // The same test that chose the request, made before the counter moves, so the page is
            // counted for the market it was asked from.
            const bool sz = hub->szStockRec < hub->szStockNum;
            std::int32_t n = hub->getAllStockChainAsn(r);
            // An empty page would leave the counter where it was, and the same request would be
            // sent again without end.
            ASSERT_GT(n, 0);
            (sz ? hub->szStockRec : hub->shStockRec) += static_cast<std::int16_t>(n);
            nextPage();
        } else if (func == 4622) {
            EGetData::getSoftVerAns(r, version);
            done = true;
        }
    }
};

}  // namespace

TEST(QuoteStartup, HostDataCodeTablesAndVersionOverTheConnection) {
    quoteserver::QuoteServer server;
    quoteserver::serveStartup(server, 20240102, 93000, codes(0, 100000, 1200), codes(1, 600000, 700), 3, 2);
    std::uint16_t port = server.start();

    platform::MainLoop loop;
    EComm comm(loop);
    EGetData hub(&comm, nullptr, loop);
    hub.netStat = 1;
    hub.clientinfos = std::make_shared<ClientInfo>();
    TradeSite site;
    site.ip = "127.0.0.1";
    site.nport = port;
    hub.clientinfos->localhqsites->tradesites = {site};

    Startup startup;
    startup.hub = &hub;
    startup.comm = &comm;
    // The object must be registered before the first request, which carries the number returned
    // here.
    startup.win = static_cast<std::int16_t>(comm.areceiver().SetWinobjs(&startup));
    startup.send(EGetData::getHostBaseDataReqEx());
    ASSERT_TRUE(loop.runUntil([&] { return startup.done; }, 10s));

    EXPECT_EQ(hub.sysYMD, 20240102);
    EXPECT_EQ(hub.szStockArray.size(), 1200u);
    EXPECT_EQ(hub.shStockArray.size(), 700u);
    // 1200 codes take pages of 500, 500 and 200; 700 take 500 and 200.
    EXPECT_EQ(startup.pages, 3 + 2);
    EXPECT_EQ(hub.shStockArray.back().gpcode, "600699");
    // The name arrives converted, with four zero characters still behind it, so comparing with the
    // bare name would fail.
    EXPECT_EQ(hub.szStockArray[0].gpname, std::string("中国") + std::string(4, '\0'));
    EXPECT_EQ(startup.version["MAJORVER"], "3");
    EXPECT_EQ(startup.version["MINORVER"], "2");
    // 101199 is the last of the 1200 codes, so the next one wraps round to the first.
    EXPECT_EQ(hub.searchNextStockInfo("101199", 0)->gpcode, "100000");
    std::vector<ProcessInfo> found;
    hub.getSearchResult("6006", found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().gpcode, "600600");
}

// The hub wired to the connection as the program does it, before any reachability monitor
// has reported: the time-out check runs and requests are still answered.
TEST(QuoteStartup, HubWiredToTheConnectionAnswersBeforeTheNetworkIsReported) {
    quoteserver::QuoteServer server;
    // The answer is held until the release below, which keeps the request open while the clock
    // moves on.
    server.setDefaultHandler([](const quoteserver::QuoteRequest& r) {
        return quoteserver::QuoteReply::send(quoteserver::answerFor(r, {1, 2})).untilRelease();
    });
    std::uint16_t port = server.start();

    // Time moves only when the test advances it, so seconds pass for the time-out check without
    // real waiting.
    auto clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop(clock);
    EComm comm(loop);
    EGetData hub(&comm, nullptr, loop);
    hub.clientinfos = std::make_shared<ClientInfo>();
    TradeSite site;
    site.ip = "127.0.0.1";
    site.nport = port;
    hub.clientinfos->localhqsites->tradesites = {site};

    // Keeps the status of each answer; a request given up by the time-out check would leave an
    // entry here too early.
    struct Answers : AsyncRecvDelegate {
        std::vector<std::int32_t> stats;
        using AsyncRecvDelegate::OnReceiveData;
        void OnReceiveData(std::int32_t, std::int32_t, const HqResultData& r) override {
            stats.push_back(r.resultStat);
        }
    } answers;
    auto win = static_cast<std::int16_t>(comm.areceiver().SetWinobjs(&answers));
    Bytes body = EGetData::getHostBaseDataReq();
    ASSERT_TRUE(comm.AsyncSendData(body, static_cast<std::uint16_t>(body.size()), win, 1));
    // The server's thread does not wake the loop: look again every few milliseconds.
    for (int i = 0; i < 200 && server.requestCount() == 0; ++i) loop.runOnce(10ms);
    ASSERT_EQ(server.requestCount(), 1u);
    // Three seconds pass in steps of one, with the loop run twice after each so that work queued
    // by the first pass is also done.
    for (int i = 0; i < 3; ++i) {
        clock->advance(1s);
        loop.runOnce(0ms);
        loop.runOnce(0ms);
    }
    EXPECT_TRUE(answers.stats.empty()) << "failed while the network state was not yet known";
    server.release();
    ASSERT_TRUE(loop.runUntil([&] { return !answers.stats.empty(); }, 2s));
    // Status 1 marks the real answer, which came through after the wait.
    EXPECT_EQ(answers.stats[0], 1);
}
