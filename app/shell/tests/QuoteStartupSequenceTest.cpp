// The login view's quote start-up against the loopback quote server: the page requests
// and progress texts, the cache, the version rules, time-outs, late and empty answers.
#include "FailingProxy.h"
#include "ShellTestSupport.h"

#include "shell/EULogin.h"

#include "quote/EComm.h"
#include "quote/EGetData.h"

#include "ui/Alert.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "testsupport/ClosedPort.h"
#include "proxyserver/ProxyServer.h"
#include "quoteserver/HostAnswers.h"
#include "quoteserver/QuoteServer.h"
#include "uitestsupport/NoBoxHoldsTheLoop.h"
#include "uitestsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <tuple>

using namespace etrade;
using namespace shell_test;
using namespace std::chrono_literals;

namespace {

// Makes n entries with consecutive codes and one shared name: codes(1, 600000, 3) gives "600000",
// "600001" and "600002" in market 1. With n at 0 the list is empty, which is how a market without
// stocks is served.
std::vector<quoteserver::CodeEntry> codes(std::int16_t market, int first, int n) {
    std::vector<quoteserver::CodeEntry> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back({market, std::to_string(first + i), "\xD6\xD0\xB9\xFA", "ZG"});
    return out;
}

// Fills in just the code and the market. That is enough for a cached list, since the cache tests
// turn on the number of entries.
std::vector<StockInfo> stocks(std::int16_t market, int n) {
    std::vector<StockInfo> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)].gpcode = std::to_string(100000 + i);
        out[static_cast<std::size_t>(i)].setcode = market;
    }
    return out;
}

// One request as the server saw it: function code and, for code pages, market, offset, count.
using Seen = std::tuple<int, int, int, int>;

// Counts the calls instead of setting flags, so that a main window opened twice would fail a test
// that expects 1.
class Recorder : public showBodyDelegate {
public:
    int afterInits = 0;
    int closeLogins = 0;
    void afterInit() override { ++afterInits; }
    void closeLogin() override { ++closeLogins; }
};

// Runs one start-up on the test's own loop, against a server on 127.0.0.1. Time-outs and delays
// follow the fake clock, which moves only when a test advances it, while the waits for network
// answers take real time. A test calls serve() first, then version() or setHandler() to replace
// single answers, and changes view or hub settings between makeView() and the click.
class StartupFixture {
public:
    // The local clock reads 10:00:00; the server's host time decides its clock offsets.
    StartupFixture() {
        platform::MainLoop::setMain(&loop);
        wall->set(localTime(20240102, 10, 0));
        server.keepRequests();
        hub.netStat = 1;
        hub.clientinfos = std::make_shared<ClientInfo>();
        hub.clientinfos->qsconfigs = std::make_shared<QsConfig>();
        JyConfig config;
        config.fversion = "1.0.0";
        config.assversion = "1.0";
        hub.clientinfos->qsconfigs->jyconfigs = std::vector<JyConfig>{config};
    }
    ~StartupFixture() {
        platform::ui::test::expectNoBoxHeldTheLoop(alerts);
        // The view goes while the main loop is still set and the hub it points to is alive. Left
        // to the members' own destruction, it would go after setMain(nullptr).
        view.reset();
        platform::MainLoop::setMain(nullptr);
    }

    // Gives a reference into the hub's only configuration entry, so a test can change the
    // program's version before the start-up reads it.
    JyConfig& config() { return hub.clientinfos->qsconfigs->jyconfigs->front(); }

    // The host time is written as HHMMSS in one number: 100000 is 10:00:00, the same as the local
    // clock, and 84500 is 08:45:00. Codes start at 100000 in market 0 and at 600000 in market 1,
    // so the lists cannot be mistaken for each other.
    void serve(int sz, int sh, std::int32_t hostTime = 100000) {
        quoteserver::serveStartup(server, 20240102, hostTime, codes(0, 100000, sz), codes(1, 600000, sh), 1, 0);
    }
    void version(std::int16_t major, std::int16_t minor, std::int8_t quit) {
        // The body is captured by value because the handler runs long after this function has
        // returned. answerFor() then fits it to the request that came in.
        server.setHandler(4622, [v = quoteserver::versionBody(major, minor, quit)](const quoteserver::QuoteRequest& r) {
            return quoteserver::QuoteReply::send(quoteserver::answerFor(r, v));
        });
    }
    void makeView() {
        TradeSite site;
        site.ip = "127.0.0.1";
        // Starting the server yields the port, so the site can be filled in only here. run() skips
        // this function when a test has already made the view.
        site.nport = server.start();
        hub.clientinfos->localhqsites->tradesites = {site};
        view = std::make_unique<EULogin>(&hub, QRectF(0, 0, 500, 320), wall);
        view->setShowDelegate(&shows);
        // The cache hooks keep the lists in the fixture. Loading reports failure until a test sets
        // `cached`, and it looks at the moment of the call, so `cached` may be set at any time
        // before the click. Saved lists are collected, which lets a test count the saves as well.
        view->codeListCache.load = [this](GpdmlInfo& lists) {
            if (!cached) return false;
            lists = *cached;
            return true;
        };
        view->codeListCache.save = [this](GpdmlInfo& lists) { saved.push_back(lists); };
        QObject::connect(view.get(), &EULogin::tipsChanged, [this](const QString& text) { tips.push_back(text); });
    }
    // Starts with "独立行情" and runs until the start-up ends either way.
    bool run() {
        if (!view) makeView();
        view->hqButton->click();
        return settle();
    }
    // Returns true at whichever comes first: the main window, a login flag that has dropped, or an
    // alert. True therefore does not mean success, and tests check afterInits or the tip as well.
    // A successful start-up leaves m_bLoginFlag set, so a dropped flag stands for failure. False
    // means that none of these came within 10 s.
    bool settle() {
        return platform::ui::test::loopRunsUntil(
            loop, [this] { return shows.afterInits > 0 || !view->m_bLoginFlag || alerts.shown().size() > 0; }, 10s);
    }
    std::vector<Seen> seen() const {
        std::vector<Seen> out;
        for (const auto& r : server.requests()) {
            platform::ByteReader in(r.body);
            const int func = in.u16le();
            if (func != 4210) {
                out.emplace_back(func, 0, 0, 0);
                continue;
            }
            // Each read moves the reader on, so market and offset are taken in statements of their
            // own. Three reads among the arguments of one call would have no fixed order.
            const int market = in.u16le();
            const int offset = in.u16le();
            out.emplace_back(func, market, offset, in.u16le());
        }
        return out;
    }
    // Moves the fake clock on a second at a time until the connection gives up.
    void timeOut() {
        // Steps of one second let each timer that falls due run, and set a following one, before
        // the clock moves again. The limit of 20 steps makes a connection that never gives up fail
        // the caller's check instead of hanging the test.
        for (int i = 0; i < 20 && view->m_bLoginFlag; ++i) {
            clock->advance(1s);
            loop.runOnce(0ms);
        }
    }
    void waitForRequests(std::size_t n) {
        // Waits up to about 5 s of real time and returns without a word if the requests do not
        // come, so callers check the count themselves. The fake clock stands still here, so
        // waiting cannot bring on a time-out.
        for (int i = 0; i < 500 && server.requestCount() < n; ++i) loop.runOnce(10ms);
    }
    void afterAlert() {
        // The view acts on an alert only after this delay. The clock moves by exactly that much,
        // one pass of the loop runs the timer, and processEvents() delivers what Qt has queued.
        clock->advance(std::chrono::milliseconds(EULogin::kAlertActionDelayMs));
        loop.runOnce(0ms);
        platform::ui::test::processEvents();
    }

    // Declared first so that it exists before the hub is built and is removed after the hub is
    // gone.
    TempHome home;  // the hub keeps its caches under the home folder
    platform::ui::ScriptedAlertSink alerts;
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    std::shared_ptr<platform::FixedSystemClock> wall =
        std::make_shared<platform::FixedSystemClock>(platform::SystemClock::time_point());
    quoteserver::QuoteServer server;
    // The order of these members matters: the connection takes the loop and the wall clock, the
    // hub takes the connection, and the view takes the hub. Each must be built after what it uses
    // and destroyed before it.
    EComm comm{loop, wall};
    EGetData hub{&comm, nullptr, loop, wall};
    Recorder shows;
    std::unique_ptr<EULogin> view;
    std::vector<QString> tips;
    std::optional<GpdmlInfo> cached;
    std::vector<GpdmlInfo> saved;
};

}  // namespace

TEST(QuoteStartupSequence, PagesOfFiveHundredThenVersionThenTheMainWindow) {
    StartupFixture f;
    f.serve(1200, 800);
    ASSERT_TRUE(f.run());
    EXPECT_EQ(f.shows.afterInits, 1);
    EXPECT_TRUE(f.view->initHQFlag);
    // 1200 codes take three pages, at offsets 0, 500 and 1000, and 800 codes take two. The last
    // page of a market still asks for 500. With the opening 4200 and the closing 4622 that makes
    // seven requests.
    EXPECT_EQ(f.seen(),
              (std::vector<Seen>{{4200, 0, 0, 0},
                                 {4210, 0, 0, 500},
                                 {4210, 0, 500, 500},
                                 {4210, 0, 1000, 500},
                                 {4210, 1, 0, 500},
                                 {4210, 1, 500, 500},
                                 {4622, 0, 0, 0}}));
    // The percentages count both markets together, out of 2000: 500 is 25, 1000 is 50, 1200 is 60,
    // then 1700 is 85 and 2000 is 100.
    EXPECT_EQ(f.tips,
              (std::vector<QString>{
                  QStringLiteral("正在获取服务器信息......"),
                  QStringLiteral("正在获取股票信息......"),
                  QStringLiteral("正在获取深市股票信息25％"),
                  QStringLiteral("正在获取深市股票信息50％"),
                  QStringLiteral("正在获取深市股票信息60％"),
                  QStringLiteral("正在获取沪市股票信息85％"),
                  QStringLiteral("正在获取沪市股票信息100％"),
                  QStringLiteral("正在检查版本信息......"),
              }));
    EXPECT_EQ(f.hub.szStockArray.size(), 1200u);
    EXPECT_EQ(f.hub.shStockArray.size(), 800u);
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].szGPArray.size(), 1200u);
    EXPECT_EQ(f.saved[0].shGPArray.size(), 800u);
    // The form stays disabled; "独立行情" does nothing any more.
    EXPECT_TRUE(f.view->m_bLoginFlag);
    // Asks for a second start-up, then gives a stray request 20 ms to reach the server. The count
    // must stay at seven.
    f.view->initHQPara();
    f.loop.runOnce(20ms);
    EXPECT_EQ(f.server.requestCount(), 7u);
}

TEST(QuoteStartupSequence, TheCacheServesWhenItsSizesMatchTheAnnouncedCounts) {
    struct Case {
        int sz, sh;
        std::size_t requests;
    } cases[] = {{1200, 800, 2}, {1200, 799, 7}};
    // With 1200 and 800 cached, only 4200 and 4622 are sent. One entry short in the second market,
    // 799 against 800, makes the whole cache useless: all five pages are fetched, for both
    // markets. Pages added to the cached lists would give 2400 entries instead of 1200.
    for (const Case& c : cases) {
        StartupFixture f;
        f.serve(1200, 800);
        GpdmlInfo lists;
        lists.szGPArray = stocks(0, c.sz);
        lists.shGPArray = stocks(1, c.sh);
        f.cached = lists;
        ASSERT_TRUE(f.run());
        EXPECT_EQ(f.shows.afterInits, 1);
        EXPECT_EQ(f.server.requestCount(), c.requests) << c.sh;
        EXPECT_EQ(f.hub.szStockArray.size(), 1200u);
        EXPECT_EQ(f.hub.shStockArray.size(), 800u);
        // Downloaded lists replace the cached ones, which are not mixed in.
        if (c.requests == 7) {
            EXPECT_EQ(f.hub.szStockArray.front().gpcode, "100000");
        }
    }
}

// A market announced with no codes gets no page request, since no answer would come to move the
// start-up on. With 0 and 3 the first page asked for is already market 1 at offset 0; with 0 and 0
// the version request follows directly.
TEST(QuoteStartupSequence, CountsAlreadyMetGoStraightOnInsteadOfWaiting) {
    struct Case {
        int sz, sh;
        std::vector<Seen> requests;
    } cases[] = {
        {0, 0, {{4200, 0, 0, 0}, {4622, 0, 0, 0}}},
        {0, 3, {{4200, 0, 0, 0}, {4210, 1, 0, 500}, {4622, 0, 0, 0}}},
        {3, 0, {{4200, 0, 0, 0}, {4210, 0, 0, 500}, {4622, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        StartupFixture f;
        f.serve(c.sz, c.sh);
        ASSERT_TRUE(f.run());
        EXPECT_EQ(f.shows.afterInits, 1) << c.sz << " " << c.sh;
        EXPECT_EQ(f.seen(), c.requests);
    }
}

// fversion is held against the server's major number and assversion against its minor one. Rows
// three and four differ only in the forced flag: the same 1.2 closes the login in one and merely
// advises in the other. A program at 1.3 against 1.2 hears nothing, and neither does 0.0 against
// 0.5.
TEST(QuoteStartupSequence, VersionRules) {
    struct Case {
        const char* fversion;
        const char* assversion;
        std::int16_t major, minor;
        QString alert;  // empty: none
        int afterInits, closeLogins;
    } cases[] = {
        {"0", "0", 0, 5, {}, 1, 0},
        {"0", "9", 3, 0, QStringLiteral("检测到新版本,请到券商官网下载新版本,谢谢!"), 1, 0},
        {"1.0.0", "1.0", 1, 2, QStringLiteral("您的版本需要更新,请到券商官网下载新版本,谢谢!"), 0, 1},
        {"1.0.0", "1.0", 1, 2, QStringLiteral("检测到新版本,请到券商官网下载新版本,谢谢!"), 1, 0},
        {"1", "3", 1, 2, {}, 1, 0},
        {"2", "0", 1, 5, {}, 1, 0},  // ahead in the major version: never told to update
        {"1", "0", 2, 0, QStringLiteral("您的版本需要更新,请到券商官网下载新版本,谢谢!"), 0, 1},
    };
    int row = 0;
    // Each row gets a fresh fixture, as the counters, alerts and flags must start from nothing.
    // The trace number counts the rows from 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        StartupFixture f;
        f.serve(2, 1);
        // The server asks for a forced update exactly where the login window is to close.
        const bool forced = c.closeLogins > 0;
        f.version(c.major, c.minor, forced ? 1 : 0);
        f.config().fversion = c.fversion;
        f.config().assversion = c.assversion;
        ASSERT_TRUE(f.run());
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(f.alerts.shown().empty());
        } else {
            ASSERT_EQ(f.alerts.shown().size(), 1u);
            EXPECT_EQ(f.alerts.shown()[0].text, c.alert);
            EXPECT_FALSE(f.view->alertFlag);
            // run() has returned because the alert was shown, and at that moment neither outcome
            // may have happened yet. afterAlert() then brings on the one the row expects.
            EXPECT_EQ(f.shows.afterInits + f.shows.closeLogins, 0);  // acted on 0.1 s later
            f.afterAlert();
        }
        EXPECT_EQ(f.shows.afterInits, c.afterInits);
        EXPECT_EQ(f.shows.closeLogins, c.closeLogins);
        EXPECT_EQ(f.view->initHQFlag, c.afterInits > 0);
    }
}

TEST(QuoteStartupSequence, UpdateTextsNameTheBrokersAddressWhenThereIsOne) {
    for (std::int8_t quit : {1, 0}) {
        StartupFixture f;
        f.serve(2, 1);
        f.version(3, 0, quit);
        // The view is made by hand because the address is set on it before the start-up begins;
        // run() then uses this view.
        f.makeView();
        f.view->brokerWebAddress = "www.example.cn";
        ASSERT_TRUE(f.run());
        ASSERT_EQ(f.alerts.shown().size(), 1u);
        EXPECT_EQ(f.alerts.shown()[0].text,
                  quit ? QStringLiteral("您的版本需要更新,请到鸿屿证券官网（www.example.cn）下载新版本,谢谢")
                       : QStringLiteral("检测到新版本,请到鸿屿证券官网（www.example.cn）下载新版本,谢谢"));
    }
}

TEST(QuoteStartupSequence, ARefusedConnectionIsNotCalledATimeOut) {
    StartupFixture f;
    f.serve(1, 0);
    f.makeView();
    // Starting the server first gives the site a real port, and stopping it leaves that port
    // closed. The fake clock is never advanced in this test, so the failure cannot come from a
    // time-out.
    f.server.stop();  // the site's port now refuses
    f.view->hqButton->click();
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.view->m_bLoginFlag);
    EXPECT_EQ(f.view->tips(), QStringLiteral("连接行情主站失败......"));
    EXPECT_TRUE(f.view->doneButton->isEnabled());
}

TEST(QuoteStartupSequence, TimeOutsEnableTheFormWithTheTextForTheServersClock) {
    // The local clock reads 10:00:00 in both rows, so a text chosen by it could not differ. The
    // server's 08:45 brings the text about initialisation, its 09:00 the plain time-out.
    struct Case {
        std::int32_t hostTime;
        bool tradeLogin;
        QString text;
    } cases[] = {
        {84500, false, QStringLiteral("行情主站正在进行初始化,请稍后再连接!")},
        {90000, true, QStringLiteral("接收行情主站信息超时")},
    };
    for (const Case& c : cases) {
        StartupFixture f;
        f.serve(1200, 0, c.hostTime);
        // The server takes the page request and never answers. The start-up thus halts after two
        // requests, 4200 and the first 4210, and only the clock can end it.
        f.server.setHandler(4210, quoteserver::silentHandler());
        f.makeView();
        f.hub.tradeLoginFlag = c.tradeLogin;
        f.view->hqButton->click();
        f.waitForRequests(2);
        ASSERT_EQ(f.server.requestCount(), 2u);
        f.timeOut();
        EXPECT_FALSE(f.view->m_bLoginFlag);
        EXPECT_EQ(f.view->tips(), c.text);
        EXPECT_TRUE(f.view->tradeButtonnew->isChecked());
        EXPECT_FALSE(f.view->hqButton->isChecked());
        EXPECT_TRUE(f.view->doneButton->isEnabled());
        EXPECT_FALSE(f.hub.tradeLoginFlag);  // a trade login is logged out
        EXPECT_EQ(f.shows.afterInits, 0);

        // A page that arrives now is not wanted: nothing is decoded and nothing sent.
        const std::size_t before = f.hub.szStockArray.size();
        HqResultData late;
        late.resultStat = 1;
        late.resultData =
            quoteserver::answerFor(f.server.requests().back(), quoteserver::codePageBody(codes(0, 100000, 500)));
        late.receiveLen = static_cast<std::int32_t>(late.resultData.size());
        // Handed straight to the view as a well-formed answer to the last request, with a full
        // page of 500 codes. Only the view's own state can turn it down, and accepting it would
        // show as a longer list or a third request.
        f.view->OnReceiveData(4210, 1, late);
        f.loop.runOnce(20ms);
        EXPECT_EQ(f.hub.szStockArray.size(), before);
        EXPECT_EQ(f.server.requestCount(), 2u);
    }
}

TEST(QuoteStartupSequence, AnEmptyPageBeforeTheCountIsMetIsAFailureNotALoop) {
    StartupFixture f;
    f.serve(1200, 800);
    // 1200 codes are announced but the page brings none, so the next offset would again be 0 and
    // the same request would repeat without end.
    f.server.setHandler(4210, [](const quoteserver::QuoteRequest& r) {
        return quoteserver::QuoteReply::send(quoteserver::answerFor(r, quoteserver::codePageBody({})));
    });
    ASSERT_TRUE(f.run());
    // Leaves time for a repeated request to arrive before the count is checked: 4200 and one 4210,
    // nothing more.
    f.loop.runOnce(50ms);
    EXPECT_FALSE(f.view->m_bLoginFlag);
    EXPECT_EQ(f.view->tips(), QStringLiteral("未知错误"));
    EXPECT_EQ(f.server.requestCount(), 2u);
    EXPECT_EQ(f.shows.afterInits, 0);
}

TEST(QuoteStartupSequence, NoQuoteSiteFailsAtOnceWithTheConnectionText) {
    StartupFixture f;
    f.serve(1, 1);
    f.makeView();
    // makeView() has put one site in the list, so it is emptied afterwards. The checks follow the
    // click without running the loop, which means the failure must happen within the click itself.
    f.hub.clientinfos->localhqsites->tradesites.clear();
    f.view->hqButton->click();
    EXPECT_FALSE(f.view->m_bLoginFlag);
    EXPECT_EQ(f.view->tips(), QStringLiteral("连接行情主站失败......"));
    EXPECT_TRUE(f.view->tradeButtonnew->isChecked());
}

// A quote login through a failing proxy: the form's tip names the proxy's failure as its box
// does (the proxy cannot be reached, or it refused the credentials), not the quote server.
TEST(QuoteStartupSequence, AFailingProxyIsNamedInTheTip) {
    struct Case {
        const char* name;
        bool stopped;  // nothing listens at the proxy's address; else it refuses (407)
        const char* text;
    };
    // Both rows use a quote server that would answer, so a connection made past the proxy would
    // show up in the request count, which must stay 0.
    for (const Case& c : {Case{"refuses the credentials", false, "代理服务器拒绝了用户名或密码!"},
                          Case{"stopped", true, "连接代理服务器失败!"}}) {
        SCOPED_TRACE(c.name);
        StartupFixture f;
        f.serve(1, 1);
        f.makeView();
        FailingProxy failing;
        f.hub.clientinfos->httpProxyInfo = failing.info(c.stopped);
        f.view->hqButton->click();
        // Waits for the tip itself and not for settle(), so a wrong text fails here and is
        // printed.
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.view->tips() == QString::fromUtf8(c.text); }, 5s))
            << f.view->tips().toStdString();
        EXPECT_FALSE(f.view->m_bLoginFlag);
        EXPECT_EQ(f.server.requestCount(), 0u);
    }
}

TEST(QuoteStartupSequence, AFastestSiteSearchComesFirstWhenTheListAsksForIt) {
    StartupFixture f;
    f.serve(3, 2);
    f.makeView();
    auto& sites = *f.hub.clientinfos->localhqsites;
    // The same site is listed twice, which gives the search two candidates that both answer.
    sites.tradesites.push_back(sites.tradesites.front());
    sites.bfindbest = true;
    f.view->hqButton->click();
    // Checked before the loop has run, so the search text must be set by the click itself. It is
    // also the first tip recorded, which puts the usual opening text at index 1 below.
    EXPECT_EQ(f.view->tips(), QStringLiteral("正在查找最快行情主站......"));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.shows.afterInits, 1);
    ASSERT_GE(f.tips.size(), 2u);
    EXPECT_EQ(f.tips[1], QStringLiteral("正在获取服务器信息......"));
}
