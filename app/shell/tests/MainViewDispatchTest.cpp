/*
 * Drives the main view's two dispatchers, for quote pages and for trading commands, with recording
 * panes and no connection, and checks what an id does to the page in view, the panes, the
 * application delegate and the message boxes. The table rows go through check(), which builds a
 * fresh fixture, runs the preparation, clears the logs, runs the act and compares the outcome. The
 * refresh step is only counted here, so it adds no pane calls. Pane calls and the log-out share
 * one log, which lets their order be tested. Further tests cover locking, the session's end and
 * the layout around the trading pane.
 */
#include "ShellTestSupport.h"

#include "shell/EUMainView.h"

#include "quote/EGetData.h"
#include "ui/Alert.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace etrade;
using namespace shell_test;
using namespace std::chrono_literals;

namespace {

// Counts the refresh steps the dispatcher schedules.
class CountingMainView : public EUMainView {
public:
    using EUMainView::EUMainView;
    int refreshes = 0;
    void getTheRefreshData() override { ++refreshes; }
};

class MainViewFixture {
public:
    // m_DBPHZblocking starts false because a set flag makes the trade dispatcher add
    // DBPHZunlockscreen when another page is opened, an extra call in the expectations of the
    // tables. The log is cleared last to drop the calls made while the view is built.
    MainViewFixture() {
        hub.clientinfos = std::make_shared<ClientInfo>();
        hub.clientinfos->hqParams = std::make_shared<HqParamInfo>();
        hub.clientinfos->m_DBPHZblocking = false;
        hub.refreshTime = 5;
        view = std::make_unique<CountingMainView>(&hub, QRectF(0, 0, 1024, 680), loop, recordingParts(log, trade));
        view->setShowDelegate(&delegate);
        log.clear();
    }

    void hq(const std::string& code, std::int32_t market, std::int32_t id, std::int32_t one, std::int32_t two) {
        view->getHQProcess(code, market, id, one, two);
    }
    // Left out, three is an empty string, so the expected dealTradeProcess line then ends in a
    // space after paraTwo.
    void tr(const std::string& code, std::int32_t market, std::int32_t id, std::int32_t one, std::int32_t two,
            const std::string& three = "") {
        view->getTradeProcess(code, market, id, one, two, three);
    }
    void login() {
        // No server takes part. The flag has to be up before dealTradeViewShow, which makes no
        // pane without a trade login.
        hub.tradeLoginFlag = true;
        view->tradeShowFlag = true;
        view->dealTradeViewShow();
        log.clear();
    }
    // The grid holds a selected stock, as after the user picked a row.
    void gridSelects(const std::string& code, std::int32_t market) {
        // Writes the grid's fields directly, so no pane call and no page change comes with it. The
        // quote dispatcher takes this stock when it gets an empty code while the grid is in view.
        view->euGrid->gpcode = code;
        view->euGrid->setcode = market;
    }

    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    EGetData hub{nullptr, nullptr, loop};
    PaneLog log;
    RecordingTradeState trade;
    RecordingShowDelegate delegate;
    std::unique_ptr<CountingMainView> view;
    platform::ui::ScriptedAlertSink alerts;
};

// An empty calls or alerts means that none may occur, whereas an empty mainStock or delegateLog
// means that the field is not compared. A row with an empty delegateLog therefore proves nothing
// about the delegate.
struct Expect {
    std::int32_t currFunc;
    std::vector<std::string> calls;  // exactly these pane calls, in order
    std::string mainStock = {};  // "code market" of the main view, empty: not checked
    std::vector<std::string> delegateLog = {};  // calls on the application delegate (when not empty)
    std::vector<QString> alerts = {};
};

struct DispatchCase {
    const char* name;
    std::function<void(MainViewFixture&)> before;
    std::function<void(MainViewFixture&)> act;
    Expect expect;
};

// Both logs are emptied between before and act, so a row lists only the calls of the act itself.
// Alerts are not emptied: one raised during the preparation would count too. A currFunc of -1 in a
// row means that no quote page has been shown yet.
void check(const DispatchCase& c) {
    SCOPED_TRACE(c.name);
    MainViewFixture f;
    if (c.before) c.before(f);
    f.log.clear();
    f.delegate.log.clear();
    c.act(f);
    EXPECT_EQ(f.view->currFunc, c.expect.currFunc);
    EXPECT_EQ(f.log.calls, c.expect.calls);
    if (!c.expect.mainStock.empty()) {
        EXPECT_EQ(f.view->gpcode + " " + std::to_string(f.view->setcode), c.expect.mainStock);
    }
    if (!c.expect.delegateLog.empty()) {
        EXPECT_EQ(f.delegate.log.calls, c.expect.delegateLog);
    }
    std::vector<QString> shown;
    for (const auto& a : f.alerts.shown()) shown.push_back(a.text);
    EXPECT_EQ(shown, c.expect.alerts);
}

// In these rows pareOne 1 and 2 pick the intraday and the K-line chart through setSwitchInfo,
// while 3 and -1 on 6001 leave the chart as it is. The last number of getHqData is 0 for paraTwo 2
// and for a 6002 that loads, and 1 for the other loads. An empty code stands for a stock the view
// has to find itself.
TEST(MainViewQuoteDispatch, TableOfPageIds) {
    const std::vector<DispatchCase> cases = {
        {"6004 shows the grid and loads the list",
         nullptr,
         [](auto& f) { f.hq("", 1, 6004, 3, 14); },
         {6004, {"grid.getTheData 3 14"}, "", {"dealSortSelect 3 14"}}},
        {"a second 6004 only reloads the grid",
         [](auto& f) { f.hq("", 1, 6004, 0, -1); },
         [](auto& f) { f.hq("", 1, 6004, 2, -1); },
         {6004, {"grid.getTheData 2 -1"}}},
        {"6001 with an empty code opens the grid's stock",
         [](auto& f) {
             f.hq("", 1, 6004, 0, -1);
             f.gridSelects("600000", 1);
         },
         [](auto& f) { f.hq("", -1, 6001, 1, -1); },
         {6001, {"zst.setSwitchInfo 1", "zst.getHqData 600000 1 1"}, "600000 1"}},
        {"6001 paraTwo 1 with the page's own code loads nothing",
         [](auto& f) { f.hq("000001", 0, 6001, 1, -1); },
         [](auto& f) { f.hq("000001", 1, 6001, -1, 1); },
         {6001, {}, "000001 1"}},
        {"6001 paraTwo 1 with another code loads with flag 1",
         [](auto& f) { f.hq("000001", 0, 6001, 1, -1); },
         [](auto& f) { f.hq("000002", 0, 6001, -1, 1); },
         {6001, {"zst.getHqData 000002 0 1"}, "000002 0"}},
        {"6001 paraTwo 2 loads with flag 0",
         nullptr,
         [](auto& f) { f.hq("000001", 0, 6001, 2, 2); },
         {6001, {"zst.setSwitchInfo 2", "zst.getHqData 000001 0 0"}}},
        {"6001 with pareOne 3 keeps the chart",
         nullptr,
         [](auto& f) { f.hq("000001", 0, 6001, 3, -1); },
         {6001, {"zst.getHqData 000001 0 1"}}},
        {"6002 with a negative period on the K-line chart only redraws",
         [](auto& f) { f.hq("000001", 0, 6001, 2, -1); },
         [](auto& f) { f.hq("", -1, 6002, -1, 3); },
         {6001, {"zst.setFxtInfo -1 3", "zst.redrawFxt"}}},
        {"6002 otherwise ends on the K-line chart",
         [](auto& f) {
             // This 6002 ends as a 6001 on chart 2: period 4 goes to setFxtInfo, then the chart is
             // switched, then the grid's 600036 loads and becomes the main stock.
             f.hq("", 1, 6004, 0, -1);
             f.gridSelects("600036", 1);
         },
         [](auto& f) { f.hq("", -1, 6002, 4, -1); },
         {6001, {"zst.setFxtInfo 4 -1", "zst.setSwitchInfo 2", "zst.getHqData 600036 1 0"}, "600036 1"}},
        {"6010 on the grid opens the intraday chart",
         [](auto& f) {
             f.hq("", 1, 6004, 0, -1);
             f.gridSelects("600000", 1);
         },
         [](auto& f) { f.hq("", -1, 6010, -1, -1); },
         {6001, {"zst.setSwitchInfo 1", "zst.getHqData 600000 1 1"}}},
        {"6010 on the intraday chart flips to the K-line chart",
         [](auto& f) { f.hq("000001", 0, 6001, 1, -1); },
         [](auto& f) { f.hq("", -1, 6010, -1, -1); },
         {6001, {"zst.setSwitchInfo 2", "zst.getHqData 000001 0 1"}}},
        {"6010 on the K-line chart flips back",
         [](auto& f) { f.hq("000001", 0, 6001, 2, -1); },
         [](auto& f) { f.hq("", -1, 6010, -1, -1); },
         {6001, {"zst.setSwitchInfo 1", "zst.getHqData 000001 0 1"}}},
        {"6010 on a web page does nothing",
         [](auto& f) { f.hq("http://127.0.0.1/a.html", -1, 6007, -1, -1); },
         [](auto& f) { f.hq("", -1, 6010, -1, -1); },
         {6007, {}}},
        {"6006 shows a given code without making it the main stock",
         [](auto& f) { f.hq("000001", 0, 6001, 1, -1); },
         [](auto& f) { f.hq("600000", 1, 6006, -1, -1); },
         {6006, {"f10.getF10Data 600000 1 1"}, "000001 0"}},
        {"6006 again with an empty code loads the main stock",
         [](auto& f) {
             // Company data shows 600000 while the main stock is still 000001. An empty code on
             // 6006 goes back to the main stock, where the two rows after this one take the code
             // that company data shows.
             f.hq("000001", 0, 6001, 1, -1);
             f.hq("600000", 1, 6006, -1, -1);
         },
         [](auto& f) { f.hq("", -1, 6006, -1, -1); },
         {6006, {"f10.getF10Data 000001 0 1"}}},
        {"6001 with an empty code on company data opens its stock",
         [](auto& f) {
             f.hq("000001", 0, 6001, 1, -1);
             f.hq("600000", 1, 6006, -1, -1);
         },
         [](auto& f) { f.hq("", -1, 6001, 1, -1); },
         {6001, {"zst.setSwitchInfo 1", "zst.getHqData 600000 1 1"}, "600000 1"}},
        {"6010 on company data opens its stock intraday",
         [](auto& f) {
             f.hq("000001", 0, 6001, 1, -1);
             f.hq("600000", 1, 6006, -1, -1);
         },
         [](auto& f) { f.hq("", -1, 6010, -1, -1); },
         {6001, {"zst.setSwitchInfo 1", "zst.getHqData 600000 1 1"}, "600000 1"}},
        {"6007 shows the address and clears the title",
         [](auto& f) { f.hq("", 1, 6004, 0, -1); },
         [](auto& f) { f.hq("http://127.0.0.1/p.html", -1, 6007, -1, -1); },
         {6007, {"web.showWeb http://127.0.0.1/p.html"}, "", {"dealTitleName "}}},
        {"6008 goes back to the covered page",
         [](auto& f) {
             // 6007 covers the grid and leaves it loaded, so the way back shows it without any
             // pane call.
             f.hq("", 1, 6004, 0, -1);
             f.hq("http://127.0.0.1/p.html", -1, 6007, -1, -1);
         },
         [](auto& f) { f.hq("", -1, 6008, -1, -1); },
         {6004, {}}},
        {"6009 opens the broker's page about the stock",
         nullptr,
         [](auto& f) { f.hq("600000", 1, 6009, -1, -1); },
         {6009, {"web.showWeb http://127.0.0.1/talvek/articlereport/xgzx.jsp?zqdm=600000"}}},
        {"6003 changes no page",
         [](auto& f) { f.hq("", 1, 6004, 0, -1); },
         [](auto& f) { f.hq("", -1, 6003, -1, -1); },
         {6004, {}}},
        {"nothing happens while the code lists reload",
         [](auto& f) { f.hub.initStockChainFlag = true; },
         [](auto& f) { f.hq("", 1, 6004, 0, -1); },
         {-1, {}}},
    };
    for (const auto& c : cases) check(c);
}

TEST(MainViewQuoteDispatch, WebPagesKeepThePageToGoBackTo) {
    MainViewFixture f;
    f.hq("", 1, 6004, 0, -1);
    f.hq("http://a", -1, 6007, -1, -1);
    // A web page opened over another must not become the page to go back to, or 6008 would lead
    // from one web page to the other. bakFunc therefore keeps 6004 through 6007, 6007 and 6009.
    f.hq("http://b", -1, 6007, -1, -1);
    EXPECT_EQ(f.view->bakFunc, 6004);
    f.hq("600000", 1, 6009, -1, -1);
    EXPECT_EQ(f.view->bakFunc, 6004);
    f.hq("", -1, 6008, -1, -1);
    EXPECT_EQ(f.view->currFunc, 6004);
    // isVisibleTo asks whether a widget would show if the view did, so the checks hold though the
    // test never shows the view itself.
    EXPECT_TRUE(f.view->euGrid->isVisibleTo(f.view.get()));
    EXPECT_FALSE(f.view->webView->isVisibleTo(f.view.get()));
}

TEST(MainViewQuoteDispatch, ShownPaneIsTheOnlyPageInView) {
    MainViewFixture f;
    f.hq("000001", 0, 6001, 1, -1);
    EXPECT_EQ(f.view->currView, f.view->euZst);
    EXPECT_TRUE(f.view->euZst->isVisibleTo(f.view.get()));
    for (QWidget* other : {static_cast<QWidget*>(f.view->euGrid), static_cast<QWidget*>(f.view->euF10),
                           static_cast<QWidget*>(f.view->webView), static_cast<QWidget*>(f.view->euFxt),
                           static_cast<QWidget*>(f.view->euMine)})
        EXPECT_FALSE(other->isVisibleTo(f.view.get()));
    EXPECT_TRUE(f.view->euBottom->isVisibleTo(f.view.get()));
}

TEST(MainViewQuoteDispatch, TheHubKeepsThePageBeforeEachDispatch) {
    MainViewFixture f;
    f.hq("", 1, 6004, 0, -1);
    // The hub gets the page that was current when the dispatch came in: -1 before any page, then
    // 6004 although 6001 is already in view. The view's own bakFunc is another value, the page to
    // return to from a web page.
    EXPECT_EQ(f.hub.bakFunc, -1);
    f.hq("000001", 0, 6001, 1, -1);
    EXPECT_EQ(f.hub.bakFunc, 6004);
}

// 6010 and 6002 each dispatch again as 6001, so a step could be armed more than once. One arming
// has to replace the other: after 5 s the count is 1, and 20 s later still 1, because the counting
// override arms nothing new and no leftover timer fires.
TEST(MainViewQuoteDispatch, OneRefreshIsPendingAfterADispatchThatDispatchesAgain) {
    MainViewFixture f;
    f.hq("", 1, 6004, 0, -1);
    f.gridSelects("600000", 1);
    f.hq("", -1, 6010, -1, -1);  // goes on as 6001
    f.hq("", -1, 6002, 3, -1);  // goes on as 6001 again
    EXPECT_TRUE(f.view->refreshPending());
    f.clock->advance(5s);
    f.loop.processPending();
    EXPECT_EQ(f.view->refreshes, 1);
    f.clock->advance(20s);
    f.loop.processPending();
    EXPECT_EQ(f.view->refreshes, 1);
}

TEST(MainViewQuoteDispatch, NoRefreshWithoutAutomaticRefresh) {
    MainViewFixture f;
    f.hub.clientinfos->hqParams->bautorefreshhq = false;
    f.hq("", 1, 6004, 0, -1);
    EXPECT_FALSE(f.view->refreshPending());
}

// ---- Trading pages ----

const QString kNotLoggedIn = QStringLiteral("交易系统尚未登录!不能使用此功能");
const QString kNotTradable = QStringLiteral("该品种不能进行此操作");

// The refusal is complete: one message, no pane call and nothing at the delegate. 6108 is the way
// in, so it must answer without a login, by asking the delegate for the login window.
TEST(MainViewTradeDispatch, WithoutATradeLoginEveryIdButTheToggleIsRefused) {
    for (std::int32_t id : {6100, 6101, 6102, 6103, 6104, 6105, 6106, 6107}) {
        SCOPED_TRACE(id);
        MainViewFixture f;
        f.tr("600000", 1, id, 1, -1);
        EXPECT_TRUE(f.log.calls.empty());
        EXPECT_TRUE(f.delegate.log.calls.empty());
        ASSERT_EQ(f.alerts.shown().size(), 1u);
        EXPECT_EQ(f.alerts.shown()[0].text, kNotLoggedIn);
        EXPECT_EQ(f.alerts.shown()[0].title, QStringLiteral("提示"));
    }
    MainViewFixture f;
    f.tr("", -1, 6108, -1, -1);
    EXPECT_EQ(f.delegate.log.calls, std::vector<std::string>{"showLogin"});
    EXPECT_TRUE(f.alerts.shown().empty());
}

// For a page id the pane gets dealSelect, dealTitleAndButton and dealTradeProcess in this order.
// With 6101 and pareOne -1 the first two get a real tab, the order view's or 1, but
// dealTradeProcess still gets -1. 6106 turns into 6101 and goes on to dealTradeProcess only for
// the stock in view; its pareOne 3 arrives there as 1. 6100 goes to the delegate instead and
// passes on pareOne modulo 2, which in C++ keeps the sign: -3 gives -1.
TEST(MainViewTradeDispatch, TableWithATradeLogin) {
    const std::vector<DispatchCase> cases = {
        {"6102 selects and shows the query page",
         nullptr,
         [](auto& f) { f.tr("", -1, 6102, 6, -1); },
         {-1, {"trade.dealSelect 6102 6", "trade.dealTitleAndButton 6102 6", "trade.dealTradeProcess  -1 6102 6 -1 "}}},
        {"6101 with -1 selects tab 1 when the order view has none",
         nullptr,
         [](auto& f) { f.tr("", -1, 6101, -1, -1); },
         {-1,
          {"trade.dealSelect 6101 1", "trade.dealTitleAndButton 6101 1", "trade.dealTradeProcess  -1 6101 -1 -1 "}}},
        {"6101 with -1 selects the order view's tab",
         [](auto& f) { f.trade.orderEntryTab = 3; },
         [](auto& f) { f.tr("", -1, 6101, -1, -1); },
         {-1,
          {"trade.dealSelect 6101 3", "trade.dealTitleAndButton 6101 3", "trade.dealTradeProcess  -1 6101 -1 -1 "}}},
        {"pareOne 8 shows the collateral-transfer login",
         nullptr,
         [](auto& f) { f.tr("", -1, 6101, 8, -1); },
         {-1,
          {"trade.dealSelect 6101 8", "trade.dealTitleAndButton 6101 8", "trade.dealTradeProcess  -1 6101 8 -1 ",
           "trade.DBPHZshowlockscreen"}}},
        {"a locked collateral-transfer panel leaves on another page",
         [](auto& f) { f.hub.clientinfos->m_DBPHZblocking = true; },
         [](auto& f) { f.tr("", -1, 6104, 7, -1); },
         {-1,
          {"trade.dealSelect 6104 7", "trade.dealTitleAndButton 6104 7", "trade.dealTradeProcess  -1 6104 7 -1 ",
           "trade.DBPHZunlockscreen"}}},
        {"6105 refreshes the trading page",
         nullptr,
         [](auto& f) { f.tr("", -1, 6105, -1, -1, "x"); },
         {-1,
          {"trade.dealSelect 6105 -1", "trade.dealTitleAndButton 6105 -1", "trade.dealTradeProcess  -1 6105 -1 -1 x"}}},
        {"6106 with a code only selects the order page",
         nullptr,
         [](auto& f) { f.tr("600000", 1, 6106, 3, -1); },
         {-1, {"trade.dealSelect 6101 3", "trade.dealTitleAndButton 6101 3"}}},
        {"6106 orders the stock in view",
         [](auto& f) { f.hq("600000", 1, 6001, 1, -1); },
         [](auto& f) { f.tr("", -1, 6106, 3, 5, "9.99"); },
         {6001,
          {"trade.dealSelect 6101 3", "trade.dealTitleAndButton 6101 3",
           "trade.dealTradeProcess 600000 1 6101 1 5 9.99"}}},
        {"6106 refuses an index in view",
         [](auto& f) { f.hq("999999", 1, 6001, 1, -1); },
         [](auto& f) { f.tr("", -1, 6106, 0, -1); },
         {6001, {"trade.dealSelect 6101 0", "trade.dealTitleAndButton 6101 0"}, "", {}, {kNotTradable}}},
        {"6100 with an empty code orders the stock in view",
         [](auto& f) { f.hq("600000", 1, 6001, 1, -1); },
         [](auto& f) { f.tr("", -1, 6100, 1, -1, "10.5"); },
         {6001, {}, "", {"showFastWT 600000 1 10.5"}}},
        {"6100 with a code keeps the sign of pareOne modulo 2",
         nullptr,
         [](auto& f) { f.tr("000001", 0, 6100, -3, -1, ""); },
         {-1, {}, "", {"showFastWT 000001 -1 "}}},
        {"6100 refuses an index",
         nullptr,
         [](auto& f) { f.tr("999999", 1, 6100, 0, -1); },
         {-1, {}, "", {}, {kNotTradable}}},
    };
    for (const auto& c : cases) {
        auto withLogin = c;
        // The login comes first, then the row's own preparation if it has one, because calling an
        // empty std::function would throw. The old before is copied into the lambda, so replacing
        // withLogin.before does not lose it.
        withLogin.before = [before = c.before](MainViewFixture& f) {
            f.login();
            if (before) before(f);
        };
        check(withLogin);
    }
}

TEST(MainViewTradeDispatch, FastOrderMarksTheFlag) {
    MainViewFixture f;
    f.login();
    f.tr("600000", 1, 6100, 0, -1);
    // The flag is what later tells the view that there is a window to close, when trading is
    // locked or the session ends.
    EXPECT_TRUE(f.view->fastWTShowFlag);
}

// While trading is locked every trading command (the fast order codes 21 and 23 among them)
// only brings up the pane with its lock panel: no page, no window, nothing sent.
TEST(MainViewTradeDispatch, ALockedPaneOpensNoAccountPageOrWindow) {
    struct Case {
        const char* name;
        std::string code;
        std::int32_t typeID, one;
    };
    const Case cases[] = {
        {"21: fast buy of the stock in view", "", 6100, 0},
        {"23: fast sell of the stock in view", "", 6100, 1},
        {"fast order of a given code", "000001", 6100, 0},
        {"order entry for the stock in view", "", 6106, 1},
        {"order entry", "", 6101, 1},
        {"cancel page", "", 6104, 7},
        {"collateral login", "", 6101, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainViewFixture f;
        f.login();
        // Puts a stock in view that can be traded, so that a row with an empty code is held back
        // by the lock and not for want of a stock.
        f.hq("600000", 1, 6001, 1, -1);
        // Hides the pane first, so that the raised tradeShowFlag checked below means the pane has
        // come into view again.
        f.view->minButtonClick();
        f.view->lockButtonClick();
        ASSERT_TRUE(f.view->tradeLocked());
        f.log.clear();
        f.delegate.log.clear();
        f.tr(c.code, 1, c.typeID, c.one, -1);
        for (const std::string& call : f.log.calls)
            EXPECT_FALSE(call.starts_with("trade.deal") || call.starts_with("trade.DBPHZ")) << call;
        EXPECT_TRUE(f.delegate.log.calls.empty());
        EXPECT_FALSE(f.view->fastWTShowFlag);
        EXPECT_TRUE(f.view->tradeShowFlag);  // the lock panel is where the unlock is typed
        EXPECT_TRUE(f.alerts.shown().empty());

        // Unlocked, the same command opens what it names.
        f.hub.clientinfos->m_blocking = false;
        // The counter-check: the same command now has to produce some call, otherwise a row could
        // pass above just because its id does nothing.
        f.tr(c.code, 1, c.typeID, c.one, -1);
        EXPECT_TRUE(!f.log.calls.empty() || !f.delegate.log.calls.empty());
    }
}

TEST(MainViewTradeDispatch, LockingClosesAnOpenFastOrderWindow) {
    class FastDelegate : public RecordingShowDelegate {
    public:
        void closeFastWT() override { log.add("closeFastWT"); }
    };
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "idle lock" : "lock button");
        MainViewFixture f;
        FastDelegate delegate;
        f.view->setShowDelegate(&delegate);
        f.login();
        f.tr("600000", 1, 6100, 0, -1);
        ASSERT_TRUE(f.view->fastWTShowFlag);
        delegate.log.clear();
        if (automatic) {
            f.hub.njylockspan = 1;
            // With the last operation at 0 and a span of one minute the wait is long over, so
            // calling OnAutoLockScreen by hand locks at once.
            f.hub.m_nlastopertime = 0;
            f.view->OnAutoLockScreen();
        } else {
            f.view->lockButtonClick();
        }
        EXPECT_TRUE(f.view->tradeLocked());
        EXPECT_EQ(delegate.log.calls, std::vector<std::string>{"closeFastWT"});
        EXPECT_TRUE(f.log.has("trade.showlockscreen"));
    }
}

// The session's end (退出交易, or the server refusing the relogin) closes the fast order window
// as a window of that session, so that what its boxes tell of the session goes with it. Open
// or not, its page (kept for the run) hands on what it has not told, after the log-out has
// ended what it had queued or on the wire (a queued order was never sent: not owed).
TEST(MainViewTradeDispatch, EndingTheSessionClosesTheFastOrderWindowWithIt) {
    class FastDelegate : public RecordingShowDelegate {
    public:
        // Points at the fixture's pane log. The delegate's log alone could not tell whether the
        // notice came before or after logoutTrade, which is recorded among the pane calls. It must
        // be set before the session ends, as fastWTSessionEnded writes through it.
        PaneLog* pane = nullptr;
        void closeFastWT() override { log.add("closeFastWT"); }
        void closeFastWTOfEndedSession() override { log.add("closeFastWTOfEndedSession"); }
        void fastWTSessionEnded() override {
            log.add("fastWTSessionEnded");
            pane->add("fastWTSessionEnded");
        }
    };
    for (const bool byTheUser : {true, false}) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::string(byTheUser ? "退出交易" : "the relogin refused") + (open ? ", open" : ", closed"));
            MainViewFixture f;
            FastDelegate delegate;
            delegate.pane = &f.log;
            f.view->setShowDelegate(&delegate);
            f.login();
            if (open) f.tr("600000", 1, 6100, 0, -1);
            ASSERT_EQ(f.view->fastWTShowFlag, open);
            delegate.log.clear();
            if (byTheUser)
                f.view->closeButtonClick();
            else
                f.view->closeButtonClick2();
            EXPECT_TRUE(delegate.log.has("fastWTSessionEnded"));
            ASSERT_GE(f.log.calls.size(), 2u);
            // The notice is the very last entry and the log-out stands just before it, so what the
            // log-out ends is already settled when the page hears of it.
            EXPECT_EQ(f.log.calls.back(), "fastWTSessionEnded");
            EXPECT_EQ(f.log.calls[f.log.calls.size() - 2], "logoutTrade bexitsysflag=0");
            // This close follows fastWTShowFlag, whereas the notice above comes in all four runs.
            // The plain closeFastWT belongs to locking, where the session goes on.
            EXPECT_EQ(delegate.log.has("closeFastWTOfEndedSession"), open);
            EXPECT_FALSE(delegate.log.has("closeFastWT"));
        }
    }
}

TEST(MainViewTradeDispatch, ToggleWithALoginShowsAndHidesTheTradingPane) {
    MainViewFixture f;
    f.hub.tradeLoginFlag = true;
    ASSERT_FALSE(f.view->tradeView);
    f.tr("", -1, 6108, -1, -1);
    ASSERT_TRUE(f.view->tradeView);
    EXPECT_TRUE(f.view->tradeShowFlag);
    EXPECT_TRUE(f.view->tradeView->isVisibleTo(f.view.get()));
    EXPECT_EQ(f.view->tradeView->tradeindex, 7);
    EXPECT_TRUE(f.log.has("registerTradeReceiver"));
    EXPECT_TRUE(f.log.has("trade.setReconnectShowDelegate"));
    // The second toggle hides the pane but keeps it: tradeView still points to it, and the
    // delegate has heard nothing.
    f.tr("", -1, 6108, -1, -1);
    EXPECT_FALSE(f.view->tradeShowFlag);
    EXPECT_FALSE(f.view->tradeView->isVisibleTo(f.view.get()));
    EXPECT_TRUE(f.delegate.log.calls.empty());
}

// The collateral-transfer login's success: the panel leaves, the body takes the holders.
TEST(MainViewTradeDispatch, TheCollateralLoginsSuccessReachesThePaneAndTheBody) {
    MainViewFixture f;
    f.login();
    f.log.calls.clear();
    f.view->tradeDBPHZunlockscreen();
    f.view->tradeDBPHZinputGDDM();
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"trade.DBPHZunlockscreen", "trade.getDBPHZ_GDDM"}));
}

TEST(MainViewTradeDispatch, LeavingTradingLogsOutDropsThePaneAndRebuildsTheMenu) {
    MainViewFixture f;
    f.login();
    f.hub.clientinfos->m_blocking = true;
    f.view->closeButtonClick();
    // The whole log is compared, so this also fixes that the pane is cleaned before logoutTrade
    // runs. bexitsysflag=0 is the value at that moment: leaving trading must not look like
    // quitting.
    EXPECT_EQ(f.log.calls,
              (std::vector<std::string>{"trade.cleandata", "trade.cleanBodyData", "trade.removeObservers",
                                        "trade.unlockscreen", "logoutTrade bexitsysflag=0"}));
    EXPECT_FALSE(f.hub.tradeLoginFlag);
    EXPECT_FALSE(f.view->tradeView);
    EXPECT_EQ(f.delegate.log.calls, std::vector<std::string>{"dealTradeMenu"});

    MainViewFixture g;
    g.login();
    g.view->closeButtonClick2();
    EXPECT_EQ(g.log.calls, (std::vector<std::string>{"trade.cleanBodyData", "logoutTrade bexitsysflag=0"}));
    EXPECT_FALSE(g.view->tradeView);
}

}  // namespace

namespace {

TEST(MainViewLayout, ThreeArrangementsOfTheTradingPane) {
    MainViewFixture f;
    EUMainView& v = *f.view;
    v.OnScreenSizeChange(1280, 780);
    // Of 780 the bottom bar takes 20, which leaves 760 for the pages. The key box is 180 by 220,
    // stands on the lower edge of the pages (760 - 220 = 540) and ends 210 from the right (1280 -
    // 210 - 180 = 890).
    EXPECT_EQ(v.euGrid->geometry(), QRect(0, 0, 1280, 760));
    EXPECT_EQ(v.euKey->geometry(), QRect(890, 540, 180, 220));
    EXPECT_EQ(v.euBottom->geometry(), QRect(0, 760, 1280, 20));

    f.login();  // shown: pages above the trading pane
    v.OnScreenSizeChange(1280, 780);
    ASSERT_TRUE(v.tradeView);
    for (QWidget* page : {static_cast<QWidget*>(v.euGrid), static_cast<QWidget*>(v.euZst),
                          static_cast<QWidget*>(v.euF10), static_cast<QWidget*>(v.webView)})
        EXPECT_EQ(page->geometry(), QRect(0, 0, 1280, 475));
    EXPECT_EQ(v.euKey->geometry(), QRect(890, 255, 180, 220));
    // The trading pane takes 285 just above the bottom bar: 760 - 285 = 475, which is both its top
    // and the height left for the pages. The key box moved up with them, to 475 - 220 = 255.
    EXPECT_EQ(v.tradeView->geometry(), QRect(0, 475, 1280, 285));
    EXPECT_TRUE(v.tradeView->isVisibleTo(&v));

    v.changeSizeButtonClick(0);  // maximised: the pages move out of sight
    // The pages get a strip of 20 above the upper edge, so they keep a valid size while nothing of
    // them is seen, and the trading pane takes the whole 760.
    EXPECT_EQ(v.euGrid->geometry(), QRect(0, -20, 1280, 20));
    EXPECT_EQ(v.tradeView->geometry(), QRect(0, 0, 1280, 760));
    v.ChangeTradeViewSizeShow(1);
    EXPECT_EQ(v.tradeView->geometry(), QRect(0, 475, 1280, 285));

    v.minButtonClick();  // hidden again
    EXPECT_FALSE(v.tradeShowFlag);
    EXPECT_FALSE(v.tradeView->isVisibleTo(&v));
    EXPECT_EQ(v.euGrid->geometry(), QRect(0, 0, 1280, 760));
}

TEST(MainViewLayout, SizeChangesWithoutALoginNeverShowATradingPane) {
    MainViewFixture f;
    // The flag asks for the pane, but without tradeLoginFlag neither call builds one, and the
    // pages keep the full 680 - 20 = 660.
    f.view->tradeShowFlag = true;
    f.view->ChangeTradeViewSizeShow(0);
    f.view->dealTradeViewShow();
    EXPECT_FALSE(f.view->tradeView);
    EXPECT_EQ(f.view->euGrid->geometry(), QRect(0, 0, 1024, 660));
}

}  // namespace
