// The main view's clocks on a fake loop clock and a fixed wall clock in UTC: the trading
// lock, the refresh cycle's trading-hours window and server-day check, the initialisation
// countdown and the reload of host data and code lists that the view's own answers drive.

#include "ShellTestSupport.h"

#include "shell/EUMainView.h"

#include "quote/EComm.h"
#include "quote/EGetData.h"
#include "quoteserver/HostAnswers.h"

#include "testsupport/FixedTimeZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace etrade;
using namespace shell_test;
using namespace std::chrono_literals;

namespace {

// Written as yyyymmdd. The fixture starts both the hub's sysYMD and the wall clock on this day, so
// the view sees no date change until a test moves the wall to kToday + 1, which is 20261215 and
// still a real date.
constexpr std::int32_t kToday = 20261214;

// The view's own requests, kept instead of sent.
class ClocksView : public EUMainView {
public:
    using EUMainView::EUMainView;
    std::vector<Bytes> sent;

protected:
    // Returning true makes each request count as sent. No answer follows by itself: the test hands
    // one to OnReceiveData, and until then the view goes on waiting.
    bool sendOwnRequest(const Bytes& body) override {
        sent.push_back(body);
        return true;
    }
};

// Builds a whole answer as OnReceiveData takes it: the encoded head, then the body bytes. Both
// lengths in the head come from the body given, so a body cut short by a test still has a matching
// head. They are 16 bits wide, so a body above 65535 bytes would wrap to a wrong length.
HqResultData answer(std::uint16_t funcCode, const Bytes& body) {
    quoteserver::AnswerHead head;
    head.funcCode = funcCode;
    head.reqIndex = 1;
    head.bodyLength = static_cast<std::uint16_t>(body.size());
    head.rawLength = head.bodyLength;
    HqResultData result;
    result.resultData = quoteserver::encodeAnswerHead(head);
    result.resultData.insert(result.resultData.end(), body.begin(), body.end());
    result.receiveLen = static_cast<std::int32_t>(result.resultData.size());
    result.resultStat = 1;
    return result;
}

HqResultData failed() { return HqResultData{}; }

// Makes distinct six-digit codes from consecutive numbers: from 500 with count 100 gives 100500 to
// 100599. Pages built from adjoining ranges share no code, so the list sizes after a load equal
// the sum of the pages.
std::vector<quoteserver::CodeEntry> numberedCodes(std::int16_t market, int from, int count) {
    std::vector<quoteserver::CodeEntry> list;
    for (int i = from; i < from + count; ++i)
        list.push_back({market, std::to_string(100000 + i).substr(0, 6), "N", "S"});
    return list;
}

// Wires a view, hub, EComm and main loop to two hand-moved clocks: the fake clock makes timers
// fall due, the wall tells the time of day and the date. Tests set fields of the hub, comm and
// view directly, then read the logs and the requests kept.
class ClocksFixture {
public:
    // njylockspan 1 gives a lock after one idle minute, refreshTime 5 a refresh every five
    // seconds. The log is cleared last, so that pane calls made while building the view stay out
    // of a test's expectations.
    ClocksFixture() {
        hub.clientinfos = std::make_shared<ClientInfo>();
        hub.clientinfos->hqParams = std::make_shared<HqParamInfo>();
        hub.clientinfos->hqParams->bautorefreshhq = true;
        hub.refreshTime = 5;
        hub.njylockspan = 1;
        hub.sysYMD = kToday;
        view = std::make_unique<ClocksView>(&hub, QRectF(0, 0, 1024, 680), loop, recordingParts(log, trade));
        view->setShowDelegate(&delegate);
        log.clear();
    }
    // Moves the wall only. The loop clock stands still, so no timer falls due, and a test can jump
    // to another hour or day without running the refresh steps in between.
    void wallAt(int hour, int minute, int second, std::int32_t ymd = kToday) {
        wall->set(utcTime(ymd, hour, minute, second));
    }
    // Moves both clocks on and runs what fell due, one second at a time.
    void advance(std::chrono::seconds by) {
        // Steps of one second give a timer that arms itself again all of its periods, where one
        // jump of 20 s could pass over several. The wall moves before the pending work runs, so
        // that callbacks read the time at which they fell due.
        for (auto s = 0s; s < by; s += 1s) {
            wall->set(wall->now() + 1s);
            clock->advance(1s);
            loop.processPending();
        }
    }
    // No server takes part: the flags are set by hand and dealTradeViewShow builds the pane.
    // jyhasoper then marks an operation, so the idle wait counts from the end of this call.
    void tradeLogin() {
        hub.tradeLoginFlag = true;
        view->tradeShowFlag = true;
        view->dealTradeViewShow();
        hub.jyhasoper();
        log.clear();
    }
    void showPage(std::int32_t func) {
        if (func == 6004) view->getHQProcess("", 1, 6004, 0, -1);
        if (func == 6001) view->getHQProcess("600000", 1, 6001, 1, -1);
        if (func == 6006) view->getHQProcess("600000", 1, 6006, -1, -1);
        log.clear();
    }

    // The view reads the clock in UTC; the later cases of the process in the machine's zone.
    platform::test::FixedTimeZone zone{"UTC0"};
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    std::shared_ptr<platform::FixedSystemClock> wall =
        std::make_shared<platform::FixedSystemClock>(utcTime(kToday, 10, 0, 0));
    platform::MainLoop loop{clock};
    EComm comm{loop, wall};
    EGetData hub{&comm, nullptr, loop, wall};
    PaneLog log;
    RecordingTradeState trade;
    RecordingShowDelegate delegate;
    // Declared last and so destroyed first: the view goes while the hub, loop, logs and delegate
    // it was given still exist.
    std::unique_ptr<ClocksView> view;
};

// ---- Trading lock ----

TEST(MainViewLock, LocksBetweenSixtyAndSixtyOneSecondsWithoutActivity) {
    ClocksFixture f;
    f.tradeLogin();
    f.advance(59s);
    EXPECT_FALSE(f.hub.clientinfos->m_blocking);
    f.advance(2s);
    EXPECT_TRUE(f.hub.clientinfos->m_blocking);
    EXPECT_EQ(f.log.calls, std::vector<std::string>{"trade.showlockscreen"});
    // Locked, the clock keeps running but asks nothing more.
    f.advance(120s);
    EXPECT_EQ(f.log.calls.size(), 1u);
}

TEST(MainViewLock, ActivityRestartsTheWaitAndNoLoginNeverLocks) {
    ClocksFixture f;
    f.tradeLogin();
    f.advance(50s);
    // Restarts the wait at 50 s: 100 s after the login only 50 s are idle and nothing locks, and
    // 11 s more make 61 s, past the one-minute span.
    f.hub.jyhasoper();  // what mouse movement in the main window does
    f.advance(50s);
    EXPECT_FALSE(f.hub.clientinfos->m_blocking);
    f.advance(11s);
    EXPECT_TRUE(f.hub.clientinfos->m_blocking);

    ClocksFixture g;
    g.advance(180s);
    EXPECT_FALSE(g.hub.clientinfos->m_blocking);
    EXPECT_TRUE(g.log.calls.empty());
}

// ---- Refresh cycle ----

struct RefreshCase {
    const char* name;
    std::function<void(ClocksFixture&)> setUp;
    std::vector<std::string> calls;  // pane calls of one refresh step
    // Also tells how the step ends: with 0 the next refresh is armed and reloadFlag is down, with
    // 1 the cycle pauses for the answer and reloadFlag stays up.
    std::size_t sent = 0;  // host-data requests
};

// Calls one refresh step by hand instead of waiting for the timer. The rows at the edges show a
// window from 08:30:00 to 15:05:59 inclusive; a set reloadFlag goes past that window, and a
// connection counts as dead at two time-outs but not at one.
TEST(MainViewRefresh, OneStepByTimeStateAndPage) {
    const std::vector<RefreshCase> cases = {
        {"08:29 asks nothing", [](auto& f) { f.wallAt(8, 29, 59); }, {}},
        {"08:30 refreshes the grid", [](auto& f) { f.wallAt(8, 30, 0); }, {"bottom.getDpData", "grid.refreshTheData"}},
        {"15:05 is the last minute", [](auto& f) { f.wallAt(15, 5, 59); }, {"bottom.getDpData", "grid.refreshTheData"}},
        {"15:06 asks nothing", [](auto& f) { f.wallAt(15, 6, 0); }, {}},
        {"seconds carry into minutes and hours",
         [](auto& f) {
             // 08:29:30 plus secondDiff 50 is 08:30:20, inside the window. Without the carry from
             // seconds to minutes the time would still read 08:29 and the step would ask nothing.
             f.wallAt(8, 29, 30);
             f.hub.secondDiff = 50;
         },
         {"bottom.getDpData", "grid.refreshTheData"}},
        {"the stock page refreshes its stock",
         [](auto& f) {
             f.showPage(6001);
             f.wallAt(10, 0, 0);
         },
         {"bottom.getDpData", "zst.getRefreshData"}},
        {"other pages ask one grid row",
         [](auto& f) {
             f.showPage(6006);
             f.wallAt(10, 0, 0);
         },
         {"bottom.getDpData", "grid.refreshTheData2"}},
        {"the previous trading day asks nothing", [](auto& f) { f.hub.b_yesterday = 1; }, {}},
        {"an unreachable network shows the tip", [](auto& f) { f.hub.netStat = 0; }, {"bottom.showTips"}},
        {"automatic refresh off asks nothing",
         [](auto& f) { f.hub.clientinfos->hqParams->bautorefreshhq = false; },
         {}},
        {"a dead connection in trading hours shows the tip and tries again",
         [](auto& f) { f.comm.ntimeoutnum = 2; },
         {"bottom.showTips", "bottom.getDpData", "grid.getTheData -1 -1"}},
        {"a dead connection after trading hours shows the tip and waits",
         [](auto& f) {
             f.comm.ntimeoutnum = 2;
             f.wallAt(15, 6, 0);
         },
         {"bottom.showTips"}},
        {"a dead connection being reconnected shows the tip and waits",
         [](auto& f) {
             f.comm.ntimeoutnum = 2;
             f.comm.bconnflag = true;
         },
         {"bottom.showTips"}},
        {"a dead connection is still asked while the servers start",
         [](auto& f) {
             f.comm.ntimeoutnum = 2;
             f.wallAt(8, 31, 0);
         },
         {"bottom.getDpData", "grid.refreshTheData"}},
        {"one time-out is not yet a dead connection",
         [](auto& f) { f.comm.ntimeoutnum = 1; },
         {"bottom.getDpData", "grid.refreshTheData"}},
        {"a full reload of the grid, whatever the time",
         [](auto& f) {
             f.wallAt(20, 0, 0);
             f.view->reloadFlag = true;
         },
         {"bottom.getDpData", "grid.getTheData -1 -1"}},
        {"a full reload of the stock page",
         [](auto& f) {
             f.showPage(6001);
             f.view->reloadFlag = true;
         },
         {"bottom.getDpData", "zst.setReloadFlag 1", "zst.getRefreshData"}},
        {"a full reload of company data reloads only the tickers",
         [](auto& f) {
             f.showPage(6006);
             f.view->reloadFlag = true;
         },
         {"bottom.getDpData"}},
        {"a new local day asks for the host data", [](auto& f) { f.wallAt(0, 0, 5, kToday + 1); }, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClocksFixture f;
        f.showPage(6004);
        c.setUp(f);
        f.log.clear();
        f.view->getTheRefreshData();
        EXPECT_EQ(f.log.calls, c.calls);
        EXPECT_EQ(f.view->sent.size(), c.sent);
        // Only the host-data request waits for its answer instead of the next period.
        EXPECT_EQ(f.view->refreshPending(), c.sent == 0);
        // The step that does a full reload takes the flag down again. After a date change it has
        // to stay up, because the page is reloaded only once the host data and code lists have
        // come.
        EXPECT_EQ(f.view->reloadFlag, c.sent == 1);
    }
}

TEST(MainViewRefresh, TheCycleKeepsItselfGoingEveryPeriod) {
    ClocksFixture f;
    f.showPage(6004);
    f.advance(20s);
    std::size_t refreshes = 0;
    // Adds one for each matching call. showPage armed the first refresh, so in 20 s the steps fall
    // at 5, 10, 15 and 20 s, which makes four.
    for (const auto& call : f.log.calls) refreshes += call == "grid.refreshTheData";
    EXPECT_EQ(refreshes, 4u);
}

TEST(MainViewRefresh, ADateChangeReloadsHostDataAndBothCodeListsThenThePage) {
    ClocksFixture f;
    f.showPage(6004);
    f.wallAt(0, 0, 5, kToday + 1);
    f.view->getTheRefreshData();
    ASSERT_EQ(f.view->sent, std::vector<Bytes>{EGetData::getHostBaseDataReqEx()});

    f.log.clear();
    // The host answer carries the new date and the list sizes, 600 codes for market 0 and 20 for
    // market 1, asked for in pages of 500. From here the load runs on answers, so no refresh is
    // pending until it ends.
    f.view->OnReceiveData(4200, 1, answer(4200, quoteserver::hostBaseBody(kToday + 1, 500, 0, 600, 20)));
    EXPECT_TRUE(f.hub.initStockChainFlag);
    EXPECT_FALSE(f.view->refreshPending());
    EXPECT_EQ(f.hub.sysYMD, kToday + 1);
    EXPECT_EQ(f.log.calls, std::vector<std::string>{"bottom.setTips 正在更新股票信息......"});
    // Keys and page changes wait for the load.
    f.view->getHQProcess("600000", 1, 6001, 1, -1);
    EXPECT_EQ(f.view->currFunc, 6004);

    // The first page is full, so the next request starts at 500; 100 more codes complete the 600
    // of market 0, and the view turns to market 1, where one page of 20 is enough.
    f.view->OnReceiveData(4210, 1, answer(4210, quoteserver::codePageBody(numberedCodes(0, 0, 500))));
    f.view->OnReceiveData(4210, 1, answer(4210, quoteserver::codePageBody(numberedCodes(0, 500, 100))));
    f.log.clear();
    f.view->OnReceiveData(4210, 1, answer(4210, quoteserver::codePageBody(numberedCodes(1, 0, 20))));
    const std::vector<Bytes> pages = {EGetData::getHostBaseDataReqEx(), EGetData::getAllStockChainReq(0, 0, 500),
                                      EGetData::getAllStockChainReq(0, 500, 500),
                                      EGetData::getAllStockChainReq(1, 0, 500)};
    EXPECT_EQ(f.view->sent, pages);
    EXPECT_FALSE(f.hub.initStockChainFlag);
    EXPECT_EQ(f.hub.gpdmlInfo.szGPArray.size(), 600u);
    EXPECT_EQ(f.hub.gpdmlInfo.shGPArray.size(), 20u);
    const std::vector<std::string> done = {"bottom.setTips ", "bottom.showTips", "bottom.getDpData",
                                           "grid.getTheData -1 -1"};
    EXPECT_EQ(f.log.calls, done);
    EXPECT_TRUE(f.view->refreshPending());
}

TEST(MainViewRefresh, FailedAndEmptyAnswersEndTheLoadAndTheCycleGoesOn) {
    for (bool emptyPage : {false, true}) {
        SCOPED_TRACE(emptyPage ? "a page of no codes" : "a time-out");
        ClocksFixture f;
        f.showPage(6004);
        // The date in this answer is the one the hub has already. A good host answer starts the
        // code-list load all the same.
        f.view->OnReceiveData(4200, 1, answer(4200, quoteserver::hostBaseBody(kToday, 500, 0, 600, 20)));
        ASSERT_TRUE(f.hub.initStockChainFlag);
        if (emptyPage)
            f.view->OnReceiveData(4210, 1, answer(4210, quoteserver::codePageBody({})));
        else
            f.view->OnReceiveData(1, 0, failed());
        EXPECT_FALSE(f.hub.initStockChainFlag);
        EXPECT_TRUE(f.view->refreshPending());
        EXPECT_EQ(f.view->sent.size(), 1u);  // the same page is not asked for again at once
    }
}

TEST(MainViewRefresh, AShortHostAnswerIsAFailure) {
    ClocksFixture f;
    Bytes shortBody = quoteserver::hostBaseBody(kToday + 1, 500, 0, 600, 20);
    // Cut before answer() builds the head, so the head says 40 bytes too. The new date in the body
    // must not be taken over, and no code list may be asked for.
    shortBody.resize(40);
    f.view->OnReceiveData(4200, 1, answer(4200, shortBody));
    EXPECT_EQ(f.hub.sysYMD, kToday);
    EXPECT_TRUE(f.view->sent.empty());
    EXPECT_TRUE(f.view->refreshPending());
}

TEST(MainViewRefresh, AFailureDuringReconnectionSaysSoAndRefreshesAtOnce) {
    ClocksFixture f;
    f.showPage(6004);
    // initFlag turns an ordinary failure into a failed reconnection: the view clears it, shows the
    // tip and refreshes in the same call, without waiting for the next period.
    f.comm.initFlag = true;
    f.view->OnReceiveData(1, 0, failed());
    EXPECT_FALSE(f.comm.initFlag);
    const std::vector<std::string> calls = {"bottom.setTips 重连失败！", "bottom.getDpData", "grid.refreshTheData"};
    EXPECT_EQ(f.log.calls, calls);
}

// The quote server back after an outage: an idle terminal finds it by itself during trading
// hours, a refresh period after it went, and leaves it be after them.
TEST(MainViewRefresh, ADeadConnectionIsAskedAgainEachPeriodDuringTradingHoursOnly) {
    ClocksFixture f;
    f.showPage(6004);
    for (int period = 0; period < 2; ++period) {
        f.comm.ntimeoutnum = 2;  // the last attempt failed too
        f.log.clear();
        f.advance(5s);
        EXPECT_EQ(f.log.calls,
                  (std::vector<std::string>{"bottom.showTips", "bottom.getDpData", "grid.getTheData -1 -1"}));
        // The new attempt lowers the count from 2 to 1, so the connection is no longer taken for
        // dead. That is why the loop has to raise it again before each period.
        EXPECT_EQ(f.comm.ntimeoutnum, 1);
    }
    f.wallAt(15, 10, 0);
    f.comm.ntimeoutnum = 2;
    f.log.clear();
    f.advance(10s);
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"bottom.showTips", "bottom.showTips"}));
    EXPECT_EQ(f.comm.ntimeoutnum, 2);
}

TEST(MainViewRefresh, ReconnectionsReloadInFull) {
    for (bool fromStatusBar : {false, true}) {
        ClocksFixture f;
        f.showPage(6004);
        if (fromStatusBar)
            f.view->startReconnect();
        else
            f.view->afterReconnRefresh();
        EXPECT_EQ(f.log.calls, (std::vector<std::string>{"bottom.getDpData", "grid.getTheData -1 -1"}));
        EXPECT_FALSE(f.view->reloadFlag);
        EXPECT_TRUE(f.view->refreshPending());
    }
}

// ---- Initialisation countdown ----

TEST(MainViewCountdown, CountsThreeHundredSecondsThenReloads) {
    ClocksFixture f;
    f.showPage(6004);
    f.view->showInitConnTips();
    EXPECT_TRUE(f.hub.initStockChainFlag);
    EXPECT_FALSE(f.view->refreshPending());
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"zst.clearScreenInInit", "bottom.showInitTips 300"}));
    f.advance(299s);
    EXPECT_EQ(f.log.calls.back(), "bottom.showRefreshTips 1");
    EXPECT_TRUE(f.view->sent.empty());
    // A second notice while counting starts the count again.
    f.view->showInitConnTips();
    // 598 s have gone by since the first notice and still nothing was sent, so the old count did
    // not run on; one second more completes the new 300.
    f.advance(299s);
    EXPECT_TRUE(f.view->sent.empty());
    f.log.clear();
    f.advance(1s);
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"bottom.showRefreshTips 0", "bottom.showAfterInitTips"}));
    EXPECT_EQ(f.view->sent, std::vector<Bytes>{EGetData::getHostBaseDataReqEx()});
    EXPECT_TRUE(f.view->reloadFlag);
    EXPECT_FALSE(f.view->countdownRunning());
    f.advance(10s);
    EXPECT_EQ(f.view->sent.size(), 1u);
}

// ---- Log-out forms ----

TEST(MainViewLogout, ShowSystemFuncLogsOutAndOnOneShowsTheLogin) {
    for (int flag : {0, 1, 2}) {
        SCOPED_TRACE(flag);
        ClocksFixture f;
        f.tradeLogin();
        f.delegate.log.clear();
        f.view->showSystemFunc(flag);
        // 0 leaves the login and the pane alone, 1 and 2 both log out, and only 1 brings up the
        // login window afterwards.
        const bool out = flag != 0;
        EXPECT_EQ(f.view->tradeView.isNull(), out);
        EXPECT_EQ(f.delegate.log.has("showLogin"), flag == 1);
        EXPECT_FALSE(f.hub.bexitsysflag);  // the application goes on
    }
}

TEST(MainViewLogout, TheTwoFormsDifferInWhatTheyClean) {
    ClocksFixture f;
    f.tradeLogin();
    f.hub.clientinfos->m_blocking = true;
    f.view->closeButtonClick();
    // closeButtonClick also empties the pane's data, removes its observers and takes the lock
    // panel away; closeButtonClick2 starts with cleanBodyData and leaves the observers.
    const std::vector<std::string> first = {"trade.cleandata", "trade.cleanBodyData", "trade.removeObservers",
                                            "trade.unlockscreen"};
    EXPECT_EQ(std::vector<std::string>(f.log.calls.begin(), f.log.calls.begin() + 4), first);
    // Leaving trading is not quitting: the log-out makes a fresh client state.
    EXPECT_FALSE(f.hub.bexitsysflag);

    ClocksFixture g;
    g.tradeLogin();
    g.view->closeButtonClick2();
    EXPECT_EQ(g.log.calls.front(), "trade.cleanBodyData");
    EXPECT_FALSE(g.log.has("trade.removeObservers"));
    EXPECT_FALSE(g.hub.bexitsysflag);
    EXPECT_TRUE(g.view->tradeView.isNull());
}

}  // namespace
